// The login prompt: the data-access library's callback for credentials and
// the procedure of the modal USERIDRES dialog that asks the user for them.
#include <cstdint>
#include <mutex>

#include "../core/driver_state.h"
#include "../platform/dal_api.h"

namespace {

constexpr const char* LOGIN_DIALOG = "USERIDRES";
constexpr int CONTROL_USER_ID = 204;
constexpr int CONTROL_PASSWORD = 205;
constexpr int CONTROL_DATA_SOURCE = 1001;

// Held while a dialog runs: one runs at a time, and a connect of another
// thread that needs one waits for it.
std::mutex& DialogLock() {
    static std::mutex lock;
    return lock;
}

void ReadControlText(HWND dialog, int control, char* field) {
    SendDlgItemMessageA(dialog, control, WM_GETTEXT, sizeof(LoginReply::userId),
                        reinterpret_cast<LPARAM>(field));
}

}  // namespace

std::uint32_t SG_CALL DALCallBack(std::uint32_t /*first*/, std::uint32_t /*second*/,
                                  std::uint32_t message, std::uint32_t /*fourth*/,
                                  LoginReply* reply) {
    if (message != ACCESS_LOGIN_REQUEST || !AccessAttached())
        return ACCESS_UNHANDLED;
    reply->userId[0] = '\0';
    reply->password[0] = '\0';
    if (Driver().interactiveFlag == 0) {
        ThisThread().promptRefused = 1;
        return ACCESS_CANCELLED;
    }
    const std::lock_guard<std::mutex> held(DialogLock());
    const INT_PTR ended =
        DialogBoxParamA(static_cast<HINSTANCE>(Driver().driverModule), LOGIN_DIALOG, nullptr,
                        &UserIdDlg, reinterpret_cast<LPARAM>(reply));
    Driver().dialogReply = nullptr;
    return ended == IDOK ? ACCESS_OK : ACCESS_CANCELLED;
}

INT_PTR CALLBACK UserIdDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!AccessAttached())
        return FALSE;
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, CONTROL_DATA_SOURCE, ThisThread().promptDataSource);
        Driver().dialogReply = reinterpret_cast<LoginReply*>(lParam);
    } else if (message == WM_COMMAND) {
        const auto control = static_cast<int>(LOWORD(wParam));
        if (control == IDOK) {
            LoginReply* reply = Driver().dialogReply;
            if (reply != nullptr) {
                ReadControlText(dialog, CONTROL_USER_ID, reply->userId);
                ReadControlText(dialog, CONTROL_PASSWORD, reply->password);
            }
            EndDialog(dialog, IDOK);
        } else if (control == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
    }
    return FALSE;
}
