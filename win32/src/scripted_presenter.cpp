// The scripted presenter of the tests.

#include "win32_layer/scripted_presenter.h"

namespace win32_layer {

// Plays a fixed list of typing and pressing actions into a dialog session, stopping early once the
// session has ended, and keeps what the dialog showed for later questions.
ScriptedPresenter::ScriptedPresenter(std::vector<ScriptedAction> actions)
    : actions_(std::move(actions)) {}

bool ScriptedPresenter::Run(DialogSession& session) {
    ++runs_;
    caption_ = session.Caption();
    // Captured before the refusal and the actions, so SeenText answers the opening texts, even for
    // a refused run.
    controls_ = session.Controls();
    if (refuse_)
        return false;
    for (const ScriptedAction& action : actions_) {
        if (session.Ended())
            break;
        if (action.kind == ScriptedAction::Kind::TYPE) {
            session.Type(action.id, action.text);
        } else {
            session.Press(action.id);
        }
    }
    return true;
}

std::string ScriptedPresenter::SeenText(int id) const {
    for (const DialogControl& control : controls_) {
        if (control.id == id)
            return control.text;
    }
    return {};
}

}  // namespace win32_layer
