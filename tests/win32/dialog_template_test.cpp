// Dialog templates read back from module resources: the login dialog as it
// is documented, the defaults that the script statements imply, and the
// decoder's handling of the template forms and of short data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules.h"
#include "win32_layer/dialog_template.h"
#include "win32_layer/windows.h"

namespace {

using win32_layer::DialogTemplate;
using win32_layer::FindDialogTemplate;
using win32_layer::ParseDialogTemplate;
using win32_layer::TemplateControl;

// Uses EXPECT throughout, so one run reports every field that differs, with the control's id in
// the trace.
void ExpectControl(const TemplateControl& actual, const TemplateControl& expected) {
    SCOPED_TRACE("control " + std::to_string(expected.id));
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.className, expected.className);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.exStyle, expected.exStyle);
}

void ExpectControls(const DialogTemplate& dialog, const std::vector<TemplateControl>& expected) {
    // Stops here when the counts differ, since the loop indexes both lists by the expected size.
    ASSERT_EQ(dialog.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectControl(dialog.controls[i], expected[i]);
}

TEST(DialogTemplates, LoginDialogIsAsDocumented) {
    ModuleHandle driver(DRIVER_MODULE);
    const auto dialog = FindDialogTemplate(driver.get(), "USERIDRES");
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->caption, "Connect");
    EXPECT_EQ(dialog->style, 0x90C800C0u);
    EXPECT_EQ(dialog->exStyle, 0u);
    EXPECT_EQ(dialog->x, 87);
    EXPECT_EQ(dialog->y, 71);
    EXPECT_EQ(dialog->cx, 149);
    EXPECT_EQ(dialog->cy, 120);
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->fontFace, "MS Sans Serif");
    EXPECT_EQ(dialog->menu, "");
    EXPECT_EQ(dialog->windowClass, "");
    // The values stand in the order id, class, text, style, extended style, x, y, width, height.
    ExpectControls(*dialog, {
                                {1002, "static", "&UserID:", 0x50020000, 0, 17, 25, 66, 8},
                                {202, "static", "&Password:", 0x50020000, 0, 17, 57, 59, 8},
                                {204, "edit", "", 0x50810080, 0, 17, 38, 116, 13},
                                {205, "edit", "", 0x508100A0, 0, 17, 67, 116, 13},
                                {1, "button", "&Connect", 0x50010001, 0, 17, 96, 57, 14},
                                {2, "button", "C&ancel", 0x50010000, 0, 82, 96, 57, 14},
                                {1000, "static", "Data Source:", 0x50020000, 0, 16, 7, 48, 11},
                                {1001, "static", "<Data Source>", 0x50020000, 0, 63, 7, 80, 12},
                            });
}

TEST(DialogTemplates, NamesMatchIgnoringCaseWithinTheirModule) {
    ModuleHandle driver(DRIVER_MODULE);
    ModuleHandle probe(TEST_MODULE_PATH);
    ASSERT_NE(probe.get(), nullptr) << dlerror();
    // The lookup ignores case, and a name has to match in full: the longer USERIDRES2 is not
    // found.
    EXPECT_TRUE(FindDialogTemplate(driver.get(), "UserIdRes").has_value());
    EXPECT_FALSE(FindDialogTemplate(driver.get(), "PROBE").has_value());
    // Each module has its own resources, so neither finds the other's dialog, although both are
    // loaded at this point.
    EXPECT_FALSE(FindDialogTemplate(probe.get(), "USERIDRES").has_value());
    EXPECT_FALSE(FindDialogTemplate(driver.get(), "USERIDRES2").has_value());
    // An integer resource is a small number in the place of the name pointer. It must be told
    // apart before the name is read as text, as nothing lies at address 100.
    EXPECT_FALSE(FindDialogTemplate(driver.get(), MAKEINTRESOURCEA(100)).has_value());
}

TEST(DialogTemplates, StatementDefaultsJoinTheGivenStyles) {
    ModuleHandle probe(TEST_MODULE_PATH);
    ASSERT_NE(probe.get(), nullptr) << dlerror();
    const auto dialog = FindDialogTemplate(probe.get(), "probe");
    ASSERT_TRUE(dialog.has_value());
    // Resource text is UTF-16 and comes back as UTF-8: the three bytes are the single character
    // U+2713.
    EXPECT_EQ(dialog->caption, "Probe \xE2\x9C\x93");
    // Pop-up, border and system menu by default; a caption and a font add
    // their own bits.
    EXPECT_EQ(dialog->style, 0x80C80040u);
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->fontFace, "Tahoma");
    // The second edit differs from the first by 0x20 alone, so a style bit of its own is joined to
    // the base value instead of replacing it.
    ExpectControls(*dialog, {
                                {10, "static", "&Name:", 0x50020000, 0, 5, 5, 40, 8},
                                {11, "edit", "", 0x50810000, 0, 50, 5, 100, 12},
                                {12, "edit", "", 0x50810020, 0, 50, 20, 100, 12},
                                {1, "button", "OK", 0x50010001, 0, 5, 80, 50, 14},
                                {2, "button", "Cancel", 0x58010000, 0x200, 60, 80, 50, 14},
                            });
}

// Writes DLGTEMPLATE bytes the way a resource compiler lays them out.
class TemplateBytes {
  public:
    // Stores the low byte first, so 0x1234 becomes 34 12. Higher bits are dropped, and returning
    // the object lets the calls be chained in template order.
    TemplateBytes& Word(std::uint32_t value) {
        bytes_.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes_.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
        return *this;
    }
    // The low word goes first: 0x50000003 becomes 03 00 00 50.
    TemplateBytes& Dword(std::uint32_t value) { return Word(value & 0xFFFF).Word(value >> 16); }
    // Writes the UTF-16 units and a zero word to end them. A character outside the basic plane
    // takes two units, and an empty text is just the zero word.
    TemplateBytes& Text(const std::u16string& text) {
        for (char16_t unit : text)
            Word(unit);
        return Word(0);
    }
    // The marker 0xFFFF announces that a number follows where a text could stand.
    TemplateBytes& Ordinal(std::uint16_t ordinal) { return Word(0xFFFF).Word(ordinal); }
    // Controls start at a multiple of four bytes from the beginning of the template, so this adds
    // up to three zero bytes and none when the size already fits.
    TemplateBytes& Align() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

  private:
    std::vector<unsigned char> bytes_;
};

// A template with an ordinal menu, a named window class, no font, a control
// of a named class with an ordinal title, and one with creation data.
TemplateBytes OtherForms() {
    TemplateBytes bytes;
    // Style, extended style, the number of controls, then x, y, width and height: 18 bytes in all.
    bytes.Dword(0x80000000).Dword(0x8).Word(2).Word(1).Word(2).Word(30).Word(40);
    // No point size or face name follows the title, because the style does not announce a font;
    // the decoder must then report size 0 and an empty face.
    bytes.Ordinal(77).Text(u"MyDialogClass").Text(u"T\u00e9st \U0001F600");
    // Positions are signed, so 0xFFFB is read as -5.
    bytes.Align().Dword(0x50000003).Dword(0).Word(0xFFFB).Word(2).Word(3).Word(4).Word(9);
    bytes.Text(u"RichEdit").Ordinal(5).Word(0);
    // The id is unsigned, unlike the position: 0xFFFF stays 65535 and does not turn into -1.
    bytes.Align().Dword(0x50000000).Dword(0).Word(1).Word(2).Word(3).Word(4).Word(0xFFFF);
    // The class is a number that the decoder must turn into "combobox". The 4 counts the bytes of
    // creation data after it, the two words that end the template.
    bytes.Ordinal(0x0085).Text(u"").Word(4).Word(0xABCD).Word(0x1234);
    return bytes;
}

TEST(DialogTemplateDecoding, ReadsOrdinalsNamedClassesAndCreationData) {
    const TemplateBytes forms = OtherForms();
    const auto& bytes = forms.bytes();
    const auto dialog = ParseDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->style, 0x80000000u);
    EXPECT_EQ(dialog->exStyle, 0x8u);
    EXPECT_EQ(dialog->menu, "#77");
    EXPECT_EQ(dialog->windowClass, "MyDialogClass");
    EXPECT_EQ(dialog->caption, "T\xC3\xA9st \xF0\x9F\x98\x80");
    EXPECT_EQ(dialog->pointSize, 0);
    EXPECT_EQ(dialog->fontFace, "");
    ExpectControls(*dialog, {
                                {9, "RichEdit", "#5", 0x50000003, 0, -5, 2, 3, 4},
                                {0xFFFF, "combobox", "", 0x50000000, 0, 1, 2, 3, 4},
                            });
}

// Tries each length from 0 up to one byte short of the whole. This works because nothing follows
// the last control: Align is called before a control, so there is no padding at the end whose loss
// would not matter. The creation data counts too, so a cut inside it must be noticed.
TEST(DialogTemplateDecoding, RefusesEveryShortenedTemplate) {
    const TemplateBytes forms = OtherForms();
    const auto& bytes = forms.bytes();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(ParseDialogTemplate(bytes.data(), size).has_value()) << "size " << size;
    }
}

TEST(DialogTemplateDecoding, RefusesTheExtendedForm) {
    TemplateBytes bytes;
    // The extended form opens with version 1 and the mark 0xFFFF, where the plain form has its
    // style. The rest is a complete dialog without controls, so the refusal comes from the form
    // and not from missing bytes.
    bytes.Word(1).Word(0xFFFF).Dword(0).Dword(0).Dword(0x80000000).Word(0);
    bytes.Word(0).Word(0).Word(10).Word(10).Word(0).Word(0).Word(0);
    EXPECT_FALSE(ParseDialogTemplate(bytes.bytes().data(), bytes.bytes().size()).has_value());
}

}  // namespace
