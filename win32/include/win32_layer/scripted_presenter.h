// A presenter for tests: it plays a fixed list of actions on every dialog it
// is given and remembers what the dialog showed when it began.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "layer.h"

namespace win32_layer {

struct ScriptedAction {
    enum class Kind { TYPE, PRESS } kind;
    int id;
    std::string text;  // what TYPE types into edit id

    static ScriptedAction TypeText(int editId, std::string text) {
        return {Kind::TYPE, editId, std::move(text)};
    }
    static ScriptedAction Press(int id) { return {Kind::PRESS, id, {}}; }
};

class W32_EXPORT ScriptedPresenter final : public DialogPresenter {
  public:
    explicit ScriptedPresenter(std::vector<ScriptedAction> actions = {});

    // Makes every later Run answer false, as when no dialog can be shown.
    void Refuse() { refuse_ = true; }

    // Records the dialog, then plays the actions in order until it ends.
    bool Run(DialogSession& session) override;

    // How many dialogs Run was given, and what the last one showed when Run
    // began (the texts after WM_INITDIALOG).
    int Runs() const { return runs_; }
    const std::string& SeenCaption() const { return caption_; }
    const std::vector<DialogControl>& SeenControls() const { return controls_; }
    std::string SeenText(int id) const;  // empty for an id it did not see

  private:
    std::vector<ScriptedAction> actions_;
    bool refuse_ = false;
    int runs_ = 0;
    std::string caption_;
    std::vector<DialogControl> controls_;
};

}  // namespace win32_layer
