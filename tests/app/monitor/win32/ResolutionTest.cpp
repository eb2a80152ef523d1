// The monitor's window at the screen's resolution, as the program makes it (CreateForm), under
// Wine: run by at_resolution.sh at 96, 120, 144 and 192 pixels per inch, which
// PINGMON_PIXELS_PER_INCH names. Designed at 96 with a text height of 13 for its font, the window's
// font is scaled by the resolutions' ratio; the controls' places and sizes, their own fonts and the
// client area by the ratio of that font's text height to 13; the position stays. Controls that size
// themselves keep doing so in their scaled fonts: a label to its caption, an edit box to its
// font's height plus its frame of 8.
#include <gtest/gtest.h>

#include <richedit.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "../BoxNames.h"
#include "Ping2_ZUX_200710_v02p.h"
#include "VclWin32.h"
#include "WineTesting.h"

namespace {

struct Designed {
    const char* name;
    int left, top, width, height;
};

// clang-format off
const Designed kDesign[] = {
    {"Label1",     56,  56,  34,  13}, {"Label2",    248,  24,  66,  13},
    {"Label3",    248,   0,  45,  13}, {"Label4",    336,  56,  22,  13},
    {"Label5",    384,  56,  31,  13}, {"Label6",    448,  56,  20,  13},
    {"Label10",   416,  24,  59,  13}, {"Label8",     24,   0,  86,  16},
    {"Panel1",    160,  48, 151,  61}, {"Label7",     16,   8, 122,  13},
    {"Edit1",       8,  72, 145,  32}, {"Edit2",     328,  24,  41,  21},
    {"RichEdit1",   8, 120, 473, 185}, {"Button1",    16,  24,  57,  25},
    {"Edit3",     320,  72,  49,  32}, {"Edit4",     296,   0, 121,  21},
    {"Edit5",     376,  72,  49,  32}, {"Edit6",     432,  72,  49,  32},
    {"Button2",    88,  24,  57,  25}, {"Edit7",     168,  72,  41,  32},
    {"Edit8",     216,  72,  41,  32}, {"Edit9",     264,  72,  41,  32},
    {"Edit10",    432,   0,  25,  21},
};
// The own fonts' heights as designed; the others use the window's.
const std::pair<const char*, int> kOwnFontHeights[] = {
    {"Label8", -13}, {"Panel1", -8},  {"Edit1", -19}, {"Edit3", -19},     {"Edit5", -19},
    {"Edit6", -19},  {"Edit7", -19},  {"Edit8", -19}, {"Edit9", -19},     {"RichEdit1", -16},
    {"Button1", -16}, {"Button2", -16},
};
// clang-format on

// A caption may reach this far past its scaled width: a bitmap face's widths do not grow in
// the same steps as its height.
constexpr int kCaptionSlack = 3;
// Wine's own face at 120 pixels per inch draws "File name" 59 pixels wide, 4 past its 55
// (README: Known differences under Wine).
constexpr std::pair<const char*, int> kWideCaptionAt120 = {"Label3", 4};
constexpr int kEditFrameHeight = 8;

struct Metrics {
    int textHeight;
    SIZE extent;
};

// The text's height in the control's font and its extent on one line, as the system measures
// them on the screen.
Metrics MeasureIn(const TControl& control, const String& text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, VclInternals::Of(control).fontHandle.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    const std::wstring wide = Widen(text);
    SIZE extent{0, 0};
    GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {static_cast<int>(metrics.tmHeight), extent};
}

int DesignedFontHeight(const char* name) {
    for (const auto& [object, height] : kOwnFontHeights)
        if (String(object) == name)
            return height;
    return 0;
}

class ResolutionTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_OR_SKIP(winetest::display());
        // The program's manifest declares it aware of the system's resolution; the test
        // program has no manifest, so it says the same at run time.
        SetProcessDPIAware();
        HDC screen = GetDC(nullptr);
        pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        if (const char* wanted = std::getenv("PINGMON_PIXELS_PER_INCH")) {
            ASSERT_EQ(pixelsPerInch, std::atoi(wanted)) << "the prefix's LogPixels is not read";
        }
        TApplication::Startup(0, nullptr);
        Application->Initialize();
        Application->CreateForm<TForm1>(&Form1);
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    int pixelsPerInch = 0;
};

TEST_F(ResolutionTest, ControlsFontsAndClientAreaFollowTheWindowFontsTextHeight) {
    TForm1& form = *Form1;
    EXPECT_EQ(form.Font().Height, MulDiv(-11, pixelsPerInch, 96));
    const int textHeight = MeasureIn(form, "").textHeight;
    const auto scaled = [textHeight](int designed) { return MulDiv(designed, textHeight, 13); };
    if (pixelsPerInch == 96) {
        ASSERT_EQ(textHeight, 13);
    }
    RecordProperty("PixelsPerInch", pixelsPerInch);
    RecordProperty("TextHeight", textHeight);

    EXPECT_EQ(form.ClientWidth(), scaled(495));
    EXPECT_EQ(form.ClientHeight(), scaled(165));
    EXPECT_EQ(form.Left(), 421) << "the position stays as designed";
    EXPECT_EQ(form.Top(), 411);

    for (const Designed& row : kDesign) {
        SCOPED_TRACE(row.name);
        const auto* control = dynamic_cast<TControl*>(form.FindComponent(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_NEAR(control->Left(), scaled(row.left), 1);
        EXPECT_NEAR(control->Top(), scaled(row.top), 1);
        if (const int own = DesignedFontHeight(row.name); own != 0) {
            EXPECT_FALSE(control->ParentFont());
            EXPECT_EQ(control->Font().Height, scaled(own));
        } else {
            EXPECT_TRUE(control->ParentFont());
        }

        if (const auto* label = dynamic_cast<const TLabel*>(control)) {
            // Sized to its caption, which fits its scaled width.
            const Metrics caption = MeasureIn(*label, label->Caption());
            EXPECT_GE(label->Width(), caption.extent.cx);
            const int slack = pixelsPerInch == 120 && String(row.name) == kWideCaptionAt120.first
                                  ? kWideCaptionAt120.second
                                  : kCaptionSlack;
            EXPECT_LE(label->Width(), scaled(row.width) + slack)
                << "\"" << label->Caption() << "\" is " << caption.extent.cx << " wide";
            EXPECT_EQ(label->Height(), caption.textHeight);
        } else if (const auto* edit = dynamic_cast<const TEdit*>(control)) {
            EXPECT_NEAR(edit->Width(), scaled(row.width), 1);
            const Metrics text = MeasureIn(*edit, edit->Text());
            EXPECT_EQ(edit->Height(), text.textHeight + kEditFrameHeight);
            RECT client;
            GetClientRect(HwndOf(*edit), &client);
            EXPECT_LE(text.extent.cx, client.right) << "\"" << edit->Text() << "\" fits";
        } else {
            EXPECT_NEAR(control->Width(), scaled(row.width), 1);
            EXPECT_NEAR(control->Height(), scaled(row.height), 1);
        }
    }

    for (const TButton* button : {form.Button1, form.Button2}) {
        EXPECT_LE(MeasureIn(*button, button->Caption()).extent.cx, button->Width())
            << button->Caption();
    }

    // The pane's character format has its font's pixel height in twips at this resolution.
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(HwndOf(*form.RichEdit1), EM_GETCHARFORMAT, SCF_DEFAULT,
                 reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(format.yHeight, MulDiv(-form.RichEdit1->Font().Height, 1440, pixelsPerInch));
}

// The captions stand farther from their boxes as the controls grow: each box is still read
// by its caption through the system's accessibility layer (the pane, which Wine's layer reads
// by its text, is left out).
TEST_F(ResolutionTest, AScreenReaderReadsEachBoxByItsCaption) {
    Form1->Show();
    for (const NamedControl& box : BoxNames(*Form1))
        if (box.control != Form1->RichEdit1)
            EXPECT_EQ(winetest::accessibleName(HwndOf(*box.control)), box.name)
                << box.control->Name();
}

} // namespace
