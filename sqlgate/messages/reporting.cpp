// Reporting of failures and warnings: a failure is shown once through the
// host's message routine after a beep, or posted under $DBOPTIKLastError
// when the host asks for posting; warnings are always shown.
#include "reporting.h"

#include "../core/driver_state.h"
#include "../platform/host_services.h"
#include "../platform/windows_api.h"
#include "catalogue.h"

namespace {

constexpr UINT DEFAULT_BEEP = 0;

HostMessageRoutine MessageRoutine() {
    return reinterpret_cast<HostMessageRoutine>(HostGetRoutine(HOST_ROUTINE_MESSAGE));
}

bool PostingRequested() {
    return HostEnvironmentInt(ENV_POST_ERROR) != 0;
}

// Catalogue number of the prefix for code, 0 when the code has none.
std::uint16_t PrefixEntry(std::uint16_t code) {
    if (code >= 1 && code <= 109)
        return CATALOGUE_PREFIX_ODBC;
    if (code >= 110 && code <= 199)
        return CATALOGUE_PREFIX_ACCESS_LAYER;
    return 0;
}

// Writes the prefix of code followed directly by its text, or by the
// no-further-information text when the code has no entry, into message
// (MESSAGE_TEXT_SIZE bytes). The text is cut to what fits after the prefix.
void ComposeMessage(std::uint16_t code, char* message) {
    message[0] = '\0';
    const std::uint16_t prefix = PrefixEntry(code);
    const std::uint16_t prefixLength =
        prefix == 0 ? 0 : CatalogueText(prefix, message, MESSAGE_TEXT_SIZE);
    char* text = message + prefixLength;
    const auto room = static_cast<std::uint16_t>(MESSAGE_TEXT_SIZE - prefixLength);
    if (CatalogueText(code, text, room) == 0) {
        CatalogueText(CATALOGUE_NO_FURTHER_INFORMATION, text, room);
    }
}

// Stores the posting text of code under $DBOPTIKLastError: its posting entry
// where the catalogue has one, else message.
void PostStatus(std::uint16_t code, const char* message) {
    char posting[MESSAGE_TEXT_SIZE];
    const auto entry = static_cast<std::uint16_t>(CATALOGUE_POSTING_BASE + code);
    if (CatalogueText(entry, posting, sizeof posting) == 0) {
        HostSetEnvironment(ENV_LAST_ERROR, message);
        return;
    }
    HostSetEnvironment(ENV_LAST_ERROR, posting);
}

}  // namespace

void ReportStatus(DriverStatus& status) {
    if (status == STATUS_OK || IsReported(status))
        return;
    const bool interactive = Driver().interactiveFlag != 0;
    const bool posting = PostingRequested();
    if (!interactive && !posting)
        return;
    const auto code = static_cast<std::uint16_t>(status & STATUS_CODE_MASK);
    char message[MESSAGE_TEXT_SIZE];
    ComposeMessage(code, message);
    if (posting) {
        PostStatus(code, message);
    } else {
        MessageBeep(DEFAULT_BEEP);
        DisplayText(message);
    }
    if (interactive)
        status |= STATUS_REPORTED;
}

void ShowWarning(std::uint16_t number) {
    const HostMessageRoutine routine = MessageRoutine();
    char text[MESSAGE_TEXT_SIZE];
    CatalogueText(number, text, sizeof text);
    if (routine != nullptr)
        routine(text, HOST_MESSAGE_WARNING);
}

void DisplayText(const char* text) {
    const HostMessageRoutine routine = MessageRoutine();
    if (routine != nullptr)
        routine(text, HOST_MESSAGE_ERROR);
}
