// Turning a failure status into what the command says about it, from the
// driver's own catalogue and the data-access library's last diagnostic.
#include "failure.h"

#include <algorithm>
#include <array>

#include "access_library.h"
#include "escaped_text.h"
#include "failure_hints.h"
#include "nfolio/host.h"
#include "nfolio/services.h"
#include "platform_text.h"
#include "sqlgate/core/status.h"
#include "sqlgate/messages/catalogue.h"

namespace {

// Failures that arise in the data-access library, whose diagnostic therefore
// belongs to them; the driver judges the others without asking it.
// A conversion error (128) is one of them when the library could not deliver
// a value.
constexpr std::array<std::uint16_t, 8> kAccessFailures{121, 124, 125, 128, 152, 153, 155, 156};

bool ComesFromAccess(std::uint16_t code) {
    return std::find(kAccessFailures.begin(), kAccessFailures.end(), code) != kAccessFailures.end();
}

std::string WithoutVendorTags(std::string text) {
    while (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            break;
        text.erase(0, close + 1);
    }
    return text;
}

std::string WithoutTrailingSpace(std::string text) {
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Writes label and text escaped, a text of several lines with its further
// lines indented under the first.
void WriteIndented(std::ostream& out, const std::string& label, const std::string& text) {
    out << "  " << EscapedText(label) << EscapedLines(text, "    ") << '\n';
}

// The prefix the driver puts before a code's text, by the code's range.
std::string Prefix(const DriverSession& driver, std::uint16_t code) {
    if (code >= 1 && code <= 109)
        return driver.CatalogueText(CATALOGUE_PREFIX_ODBC);
    if (code >= 110 && code <= 199)
        return driver.CatalogueText(CATALOGUE_PREFIX_ACCESS_LAYER);
    return "";
}

}  // namespace

std::uint16_t FailureCode(std::uint16_t status) {
    return static_cast<std::uint16_t>(status - DRIVER_STATUS_BASE) &
           static_cast<std::uint16_t>(~DRIVER_STATUS_REPORTED);
}

std::optional<Diagnostic> ReadDiagnostic(const std::string& last) {
    const std::string full = WithoutTrailingSpace(last);
    if (full.empty())
        return std::nullopt;
    static constexpr char kState[] = "SQLSTATE ";
    constexpr std::size_t kStateLength = sizeof kState - 1;
    const auto colon = full.find(": ", kStateLength);
    if (full.rfind(kState, 0) != 0 || colon == std::string::npos)
        return Diagnostic{"", full, full};
    return Diagnostic{full.substr(kStateLength, colon - kStateLength),
                      WithoutVendorTags(full.substr(colon + 2)), full};
}

Failure DescribeFailure(const DriverSession& driver, const CommandLine& line, std::uint16_t status,
                        bool shown, const std::string& driverPath) {
    // The data source's message reaches the library in the platform
    // character set, as every text from ODBC does.
    const std::string lastDiagnostic = FromPlatform(LastAccessDiagnostic(driverPath));
    Failure failure;
    failure.status = status;
    failure.code = FailureCode(status);
    failure.text = driver.CatalogueText(failure.code);
    if (failure.text.empty())
        failure.text = driver.CatalogueText(CATALOGUE_NO_FURTHER_INFORMATION);
    failure.message = Prefix(driver, failure.code) + failure.text;
    failure.reported = shown;
    if (ComesFromAccess(failure.code))
        failure.diagnostic = ReadDiagnostic(lastDiagnostic);
    failure.hint = FailureHint(failure.code, line, {driver, failure.diagnostic, driverPath});
    if (HostEnvironmentInt("DBOPTIKPostError") != 0) {
        const char* posted = NfolioEnvironmentText("$DBOPTIKLastError");
        failure.posted = posted == nullptr ? "" : posted;
    }
    if (line.detail == Detail::kVerbose && !failure.diagnostic && !lastDiagnostic.empty())
        failure.diagnostic = ReadDiagnostic(lastDiagnostic);
    return failure;
}

std::optional<std::uint16_t> WarningCode(const DriverSession& driver, const std::string& text) {
    for (std::uint16_t code = WARNING_TEXT_TRUNCATED; code <= WARNING_NULLS_REPLACED; ++code) {
        if (driver.CatalogueText(code) == text)
            return code;
    }
    return std::nullopt;
}

void WriteFailureText(std::ostream& out, const Failure& failure, Detail detail) {
    out << "sqlgate: " << failure.code << ' ' << EscapedText(failure.text) << '\n';
    if (failure.posted)
        out << "  posted to $DBOPTIKLastError: " << EscapedText(*failure.posted) << '\n';
    if (detail == Detail::kQuiet)
        return;
    if (failure.diagnostic) {
        const Diagnostic& diagnostic = *failure.diagnostic;
        WriteIndented(
            out,
            "data source: " + (diagnostic.sqlstate.empty() ? "" : "[" + diagnostic.sqlstate + "] "),
            diagnostic.text);
    }
    if (!failure.hint.empty())
        out << "  hint: " << EscapedText(failure.hint) << '\n';
    if (detail == Detail::kVerbose && failure.diagnostic)
        WriteIndented(out, "diagnostic: ", failure.diagnostic->full);
}
