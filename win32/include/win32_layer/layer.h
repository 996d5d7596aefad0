// What a host application, and the tests, use of the Windows layer: the
// presenter through which dialogs reach the user, and the beep count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define W32_EXPORT __attribute__((visibility("default")))

namespace win32_layer {

struct DialogControl {
    int id;
    std::string className;  // "static", "edit" or "button"
    std::string text;
    std::uint32_t style;
};

// A running modal dialog as a presenter sees it. Pressing a button sends the
// dialog procedure WM_COMMAND with that id, as Windows does for a click, for
// Enter on the default button (IDOK) and for Esc or the system menu's close
// (IDCANCEL).
class DialogSession {
public:
    virtual ~DialogSession() = default;
    virtual const std::string& Caption() const = 0;
    virtual std::vector<DialogControl> Controls() const = 0;
    virtual std::string ControlText(int id) const = 0;
    virtual void Type(int editId, const std::string& text) = 0;  // replaces the edit's text
    virtual void Press(int id) = 0;
    virtual bool Ended() const = 0;
};

// Shows dialogs to the user. Run drives the session until the dialog has
// ended; it answers false when it cannot show the dialog at all.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual bool Run(DialogSession& session) = 0;
};

}  // namespace win32_layer

extern "C" {
// The presenter dialogs use; null (the default) means no dialog can be created.
W32_EXPORT void Win32SetPresenter(win32_layer::DialogPresenter* presenter);
W32_EXPORT std::uint32_t Win32BeepCount();
W32_EXPORT void Win32ResetBeepCount();
}
