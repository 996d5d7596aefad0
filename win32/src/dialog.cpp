// Modal dialogs without a window system: a dialog is a record of its controls
// built from the template, driven by its procedure and shown to the user by
// the presenter that the host application set.

#include <string.h>

#include <algorithm>
#include <vector>

#include "text_copy.h"
#include "win32_layer/dialog_template.h"
#include "win32_layer/windows.h"

// The window a dialog's HWND points at; it is also the session its
// presenter drives.
struct WindowRecord final : win32_layer::DialogSession {
    // Only id, class, text and style are kept from each control; positions and extended styles are
    // dropped, as a presenter is given no layout.
    WindowRecord(const win32_layer::DialogTemplate& dialog, DLGPROC procedure)
        : caption(dialog.caption), procedure(procedure) {
        for (const auto& control : dialog.controls) {
            controls.push_back({control.id, control.className, control.text, control.style});
        }
    }

    // Typed texts, a password among them, do not outlive the dialog.
    ~WindowRecord() override {
        for (auto& control : controls)
            explicit_bzero(control.text.data(), control.text.size());
    }

    const std::string& Caption() const override { return caption; }
    std::vector<win32_layer::DialogControl> Controls() const override { return controls; }

    std::string ControlText(int id) const override {
        const auto* control = Find(id);
        return control != nullptr ? control->text : std::string();
    }

    void Type(int editId, const std::string& text) override {
        auto* control = Find(editId);
        // The edit test relies on the template decoder having turned the predefined class ordinal
        // into "edit". Typing into a label, a button or an unknown id changes nothing.
        if (control != nullptr && control->className == "edit")
            control->text = text;
    }

    void Press(int id) override {
        // Once EndDialog has run, further presses are dropped, so the procedure gets no command
        // for a finished dialog.
        if (ended)
            return;
        // Masking keeps the high word zero, which a procedure reads as the BN_CLICKED
        // notification. The control handle in lParam is 0 here.
        procedure(this, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), 0);
    }

    bool Ended() const override { return ended; }

    win32_layer::DialogControl* Find(int id) {
        auto found = std::find_if(controls.begin(), controls.end(), [id](const auto& control) {
            // Template ids are 16-bit words, so the argument is cut to match: -1 finds a control
            // stored as 65535. With duplicate ids the first in template order wins.
            return control.id == (id & 0xFFFF);
        });
        return found != controls.end() ? &*found : nullptr;
    }
    const win32_layer::DialogControl* Find(int id) const {
        return const_cast<WindowRecord*>(this)->Find(id);
    }

    std::string caption;
    std::vector<win32_layer::DialogControl> controls;
    DLGPROC procedure;
    // EndDialog sets this together with result; until then result has no meaning and RunDialog
    // does not return it.
    bool ended = false;
    INT_PTR result = 0;
};

namespace {

// Borrowed from the host and not deleted here, so it must stay alive while dialogs run.
win32_layer::DialogPresenter* presenter = nullptr;

// The dialogs now running, innermost last; a handle outside it is refused.
std::vector<WindowRecord*>& OpenDialogs() {
    static std::vector<WindowRecord*> open;
    return open;
}

WindowRecord* OpenDialog(HWND window) {
    const auto& open = OpenDialogs();
    // The handle is compared as an address and not dereferenced, so null or a handle no longer in
    // the list yields null.
    return std::find(open.begin(), open.end(), window) != open.end() ? window : nullptr;
}

INT_PTR RunDialog(WindowRecord& dialog, LPARAM initParam) {
    // The procedure fills in its texts before the presenter starts, so the user sees the
    // initialised dialog. It may also call EndDialog here, and then the presenter is not run at
    // all.
    dialog.procedure(&dialog, WM_INITDIALOG, 0, initParam);
    if (dialog.ended)
        return dialog.result;
    if (!presenter->Run(dialog))
        return -1;
    return dialog.ended ? dialog.result : IDCANCEL;
}

}  // namespace

extern "C" {

void Win32SetPresenter(win32_layer::DialogPresenter* newPresenter) {
    presenter = newPresenter;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND, DLGPROC procedure,
                        LPARAM initParam) {
    if (presenter == nullptr || procedure == nullptr)
        return -1;
    const auto dialogTemplate = win32_layer::FindDialogTemplate(instance, templateName);
    if (!dialogTemplate)
        return -1;
    WindowRecord dialog(*dialogTemplate, procedure);
    // Registration must come before RunDialog, because the procedure already uses the handle
    // during WM_INITDIALOG. The list holds a pointer to this local record, so it has to be removed
    // before the function returns. A procedure that opens another dialog pushes it on top and pops
    // it first.
    OpenDialogs().push_back(&dialog);
    const INT_PTR result = RunDialog(dialog, initParam);
    OpenDialogs().pop_back();
    return result;
}

BOOL EndDialog(HWND window, INT_PTR result) {
    WindowRecord* dialog = OpenDialog(window);
    if (dialog == nullptr)
        return FALSE;
    // This only marks the dialog. The record stays registered and its texts readable until
    // RunDialog returns, and a second call replaces the result.
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

BOOL SetDlgItemTextA(HWND window, int controlId, LPCSTR text) {
    WindowRecord* dialog = OpenDialog(window);
    auto* control = dialog != nullptr ? dialog->Find(controlId) : nullptr;
    if (control == nullptr)
        return FALSE;
    control->text = text != nullptr ? text : "";
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND window, int controlId, UINT message, WPARAM wParam,
                            LPARAM lParam) {
    WindowRecord* dialog = OpenDialog(window);
    const auto* control = dialog != nullptr ? dialog->Find(controlId) : nullptr;
    if (control == nullptr || message != WM_GETTEXT)
        return 0;
    // WPARAM is unsigned and may be wider than int, so it is capped before the cast; 0x80000000
    // would otherwise turn into a negative capacity.
    const int capacity = wParam > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wParam);
    return win32_layer::CopyTextToBuffer(control->text.data(), control->text.size(),
                                         reinterpret_cast<char*>(lParam), capacity);
}

}  // extern "C"
