// Modal dialogs run through a presenter: initialisation, texts set by the
// procedure and typed by the user, the end value, and the ways a dialog
// fails to run.

#include <gtest/gtest.h>

#include <string>

#include "modules.h"
#include "win32_layer/scripted_presenter.h"
#include "win32_layer/windows.h"

namespace {

using win32_layer::ScriptedAction;
using win32_layer::ScriptedPresenter;

constexpr int NAME_LABEL = 10;
constexpr int NAME_EDIT = 11;
constexpr int SECRET_EDIT = 12;
// The probe template has no control with this id; a scripted press reaches the procedure as a
// command all the same.
constexpr int END_WITH_42 = 3;

// What the probe dialog's procedure saw and read.
struct ProbeRecord {
    int initCount = 0;
    LPARAM initParam = 0;
    // Starts at a value that differs from the expected 0, so the check shows that the message
    // delivered it. The -1 values below serve the same purpose.
    WPARAM initWParam = 99;
    int commands = 0;
    WPARAM lastCommand = 0;
    LPARAM lastCommandLParam = -1;
    std::string name, secret;
    LRESULT nameLength = -1;
    bool endInInit = false;
    HWND window = nullptr;
};

// The procedure is a plain function and gets the caller's parameter just with WM_INITDIALOG, so it
// reaches its record through this pointer. The fixture sets it before a run and clears it
// afterwards.
ProbeRecord* probe = nullptr;

// The filler makes sure that the end of the returned string comes from the terminator WM_GETTEXT
// wrote and not from leftover zeros. The capacity passed must not exceed the 64 bytes of the
// buffer.
std::string ReadEdit(HWND window, int id, WPARAM capacity, LRESULT* length) {
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    *length =
        SendDlgItemMessageA(window, id, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Records each message it handles and ends the dialog for three of the commands. Other ids are
// counted and leave the dialog open.
INT_PTR ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    probe->window = window;
    if (message == WM_INITDIALOG) {
        ++probe->initCount;
        probe->initParam = lParam;
        probe->initWParam = wParam;
        SetDlgItemTextA(window, NAME_LABEL, "Set by init");
        if (probe->endInInit)
            EndDialog(window, 7);
    } else if (message == WM_COMMAND) {
        ++probe->commands;
        probe->lastCommand = wParam;
        probe->lastCommandLParam = lParam;
        if (LOWORD(wParam) == IDOK) {
            LRESULT ignored;
            probe->name = ReadEdit(window, NAME_EDIT, 64, &probe->nameLength);
            // A capacity of 6 leaves room for five characters, which cuts the longer text the test
            // types.
            probe->secret = ReadEdit(window, SECRET_EDIT, 6, &ignored);
            EndDialog(window, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, IDCANCEL);
        } else if (LOWORD(wParam) == END_WITH_42) {
            EndDialog(window, 42);
        }
    }
    return FALSE;
}

class DialogRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(module_.get(), nullptr) << dlerror();
        probe = &record_;
    }
    // The presenters are locals of the tests, so the layer must not keep a pointer to one after
    // the test.
    void TearDown() override {
        Win32SetPresenter(nullptr);
        probe = nullptr;
    }

    // Passes the record as the dialog parameter as well, so that a test can compare what
    // WM_INITDIALOG received with its address.
    INT_PTR Run(ScriptedPresenter& presenter, const char* name = "PROBE") {
        Win32SetPresenter(&presenter);
        return DialogBoxParamA(module_.get(), name, nullptr, &ProbeProcedure,
                               reinterpret_cast<LPARAM>(&record_));
    }

    ModuleHandle module_{TEST_MODULE_PATH};
    ProbeRecord record_;
};

TEST_F(DialogRun, ConnectReadsTheTypedTextsAndEndsWithItsValue) {
    // The last press comes after IDOK has ended the dialog. It must not be delivered, or commands
    // would be 2 and the end value 42.
    ScriptedPresenter presenter({ScriptedAction::TypeText(NAME_EDIT, "alice"),
                                 ScriptedAction::TypeText(SECRET_EDIT, "s3cret-long"),
                                 ScriptedAction::Press(IDOK), ScriptedAction::Press(END_WITH_42)});
    EXPECT_EQ(Run(presenter), IDOK);

    EXPECT_EQ(record_.initCount, 1);
    EXPECT_EQ(record_.initWParam, 0u);
    EXPECT_EQ(record_.initParam, reinterpret_cast<LPARAM>(&record_));
    EXPECT_EQ(presenter.Runs(), 1);
    // The run asks for PROBE, and the texts typed and set are looked up by control id.
    EXPECT_EQ(presenter.SeenCaption(), "Probe \xE2\x9C\x93");
    EXPECT_EQ(presenter.SeenText(NAME_LABEL), "Set by init");
    ASSERT_EQ(presenter.SeenControls().size(), 5u);
    EXPECT_EQ(presenter.SeenControls()[1].className, "edit");
    EXPECT_EQ(presenter.SeenControls()[1].style, 0x50810000u);

    EXPECT_EQ(record_.commands, 1) << "the script goes on after the dialog ended";
    EXPECT_EQ(record_.lastCommand, static_cast<WPARAM>(IDOK));
    EXPECT_EQ(record_.lastCommandLParam, 0);
    EXPECT_EQ(record_.name, "alice");
    EXPECT_EQ(record_.nameLength, 5);
    EXPECT_EQ(record_.secret, "s3cre") << "WM_GETTEXT keeps capacity - 1 characters";
}

TEST_F(DialogRun, EndValueIsWhateverTheProcedureGave) {
    ScriptedPresenter cancel({ScriptedAction::Press(IDCANCEL)});
    EXPECT_EQ(Run(cancel), IDCANCEL);
    EXPECT_EQ(record_.name, "");

    ScriptedPresenter other({ScriptedAction::Press(1234), ScriptedAction::Press(END_WITH_42)});
    EXPECT_EQ(Run(other), 42);
    // The record is shared by both runs: one command from the first, two from the second.
    EXPECT_EQ(record_.commands, 3);
}

TEST_F(DialogRun, PresenterLeavingTheDialogOpenCancels) {
    // This id does not end the dialog, so the script runs out while it is still open and the run
    // answers IDCANCEL.
    ScriptedPresenter idle({ScriptedAction::Press(1234)});
    EXPECT_EQ(Run(idle), IDCANCEL);
    EXPECT_EQ(idle.Runs(), 1);
}

// EndDialog called from WM_INITDIALOG counts: its value 7 becomes the result and the presenter is
// not run.
TEST_F(DialogRun, EndDuringInitialisationIsNeverPresented) {
    record_.endInInit = true;
    ScriptedPresenter presenter({ScriptedAction::Press(IDOK)});
    EXPECT_EQ(Run(presenter), 7);
    EXPECT_EQ(presenter.Runs(), 0);
}

TEST_F(DialogRun, DialogThatCannotBeCreatedAnswersMinusOne) {
    ScriptedPresenter refusing;
    refusing.Refuse();
    EXPECT_EQ(Run(refusing), -1);
    // The refusing presenter was asked once, whereas the missing template below fails before any
    // presenter is reached.
    EXPECT_EQ(refusing.Runs(), 1);

    ScriptedPresenter presenter({ScriptedAction::Press(IDOK)});
    EXPECT_EQ(Run(presenter, "MISSING"), -1);
    EXPECT_EQ(presenter.Runs(), 0);

    Win32SetPresenter(nullptr);
    // Cleared because the count may hold an initialisation from the refused run. Without a
    // presenter, the procedure must not be called at all.
    record_.initCount = 0;
    EXPECT_EQ(DialogBoxParamA(module_.get(), "PROBE", nullptr, &ProbeProcedure, 0), -1);
    EXPECT_EQ(record_.initCount, 0);
}

// The record still holds the window of the finished run. Each call on it must report failure, and
// the text request must leave the caller's buffer as it was.
TEST_F(DialogRun, HandlesOfEndedDialogsAreRefused) {
    ScriptedPresenter presenter({ScriptedAction::Press(IDCANCEL)});
    ASSERT_EQ(Run(presenter), IDCANCEL);
    char buffer[8] = "keep";
    EXPECT_EQ(EndDialog(record_.window, 1), FALSE);
    EXPECT_EQ(SetDlgItemTextA(record_.window, NAME_LABEL, "late"), FALSE);
    EXPECT_EQ(SendDlgItemMessageA(record_.window, NAME_EDIT, WM_GETTEXT, sizeof buffer,
                                  reinterpret_cast<LPARAM>(buffer)),
              0);
    EXPECT_STREQ(buffer, "keep");
}

// Reads the data-source label during a run of the login dialog.
INT_PTR LabelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Setting the text of an id that is not in the template reports failure and does not
        // disturb the run.
        EXPECT_EQ(SetDlgItemTextA(window, 9999, "no such control"), FALSE);
        SetDlgItemTextA(window, 1001, reinterpret_cast<const char*>(lParam));
    } else if (message == WM_COMMAND) {
        // The id of the pressed control becomes the end value, so pressing IDOK gives IDOK.
        EndDialog(window, static_cast<INT_PTR>(LOWORD(wParam)));
    }
    return FALSE;
}

TEST(LoginDialogRun, RunsFromTheDriverResources) {
    ModuleHandle driver(DRIVER_MODULE);
    ScriptedPresenter presenter({ScriptedAction::Press(IDOK)});
    Win32SetPresenter(&presenter);
    const INT_PTR result = DialogBoxParamA(driver.get(), "USERIDRES", nullptr, &LabelProcedure,
                                           reinterpret_cast<LPARAM>("demo"));
    // There is no fixture here to do this, and the presenter is a local of this test.
    Win32SetPresenter(nullptr);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(presenter.SeenCaption(), "Connect");
    EXPECT_EQ(presenter.SeenText(1001), "demo");
    EXPECT_EQ(presenter.SeenText(1000), "Data Source:");
}

TEST(Beeps, AreCountedUntilReset) {
    // The count is shared by the whole process, so it is cleared first in case an earlier test has
    // beeped.
    Win32ResetBeepCount();
    EXPECT_EQ(MessageBeep(0), TRUE);
    MessageBeep(0x30);
    EXPECT_EQ(Win32BeepCount(), 2u);
    Win32ResetBeepCount();
    EXPECT_EQ(Win32BeepCount(), 0u);
    EXPECT_EQ(DisableThreadLibraryCalls(nullptr), TRUE);
}

}  // namespace
