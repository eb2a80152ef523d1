#include "Ping2_ZUX_200710_v02p.h"

#include "Dialogs.hpp"
#include "StrUtils.hpp"
#include "SysUtils.hpp"
#include "TextFiles.hpp"
#include "windows.h"

#include <limits>

TForm1* Form1 = nullptr;

int SentCount = 0;
int LostCount = 0;
int TakenCount = 0;
int CurrentRtt = 0;
int MinRtt = 0;
int MaxRtt = 0;
String ReplyLine;
TDateTime TickTime = 0;
WORD TickHour = 0;
WORD TickMinute = 0;
WORD TickSecond = 0;
TextFile LogFile;
String LogFileName;

namespace {

constexpr int kReplyLineLength = 40;
constexpr int kLogFileNameLength = 80;
constexpr int kFileNotFound = 2;
const char kCannotCreateFile[] = "Ошибка создания файла ";

// True while the box saying that the log cannot be created waits for the user. The timer holds
// its ticks back meanwhile; a line that comes between ticks (a host name's lookup completing
// inside the box's loop) then finds the log failing too, and opens no second box behind it.
bool CannotCreateBoxOpen = false;

void ShowCannotCreateBox() {
    if (CannotCreateBoxOpen)
        return;
    struct OpenWhileShown {
        OpenWhileShown() { CannotCreateBoxOpen = true; }
        ~OpenWhileShown() { CannotCreateBoxOpen = false; }
    } open;
    ShowMessage(kCannotCreateFile);
}

// The open step: the log file open for writing at its end, created when there is none.
// False, after the box has told the user, when it can be neither.
bool OpenLogFile(const String& name) {
    LogFileName = LeftStr(name, kLogFileNameLength);
    AssignFile(LogFile, LogFileName);
    int result = TryAppend(LogFile);
    // Only a file that is not there is created: creating one that is there (but cannot be
    // appended to) would empty it and lose the user's log.
    if (result == kFileNotFound) {
        AssignFile(LogFile, LogFileName);
        result = TryRewrite(LogFile);
    }
    if (result != 0) {
        ShowCannotCreateBox();
        return false;
    }
    return true;
}

// Releases the log file when an error ended the tick early: that error is what gets reported,
// and what a failed close would add to it is dropped.
void ReleaseLogFile() noexcept {
    if (IsOpen(LogFile))
        TryCloseFile(LogFile);
}

const char kHostNotFound[] = " Хост не найден :(('";

// ---------------------------------------------------------------------------------------
// The window's description.

enum class Kind { Label, Edit, RichEdit, Button, Panel, Ping, Timer };
constexpr int kNoTabOrder = -1;

struct ObjectRow {
    const char* name;
    Kind kind;
    const char* parent; // "" for the window, nullptr for a non-visual component
    int left, top, width, height;
    int tabOrder;
    const char* text; // caption or initial text
};

// In the order of creation.
// clang-format off
const ObjectRow kObjects[] = {
    // name       class            parent    left top  width height tab order    caption or text
    {"Label1",    Kind::Label,     "",        56,  56,  34,  13,    kNoTabOrder, "Ping IP"},
    {"Label2",    Kind::Label,     "",       248,  24,  66,  13,    kNoTabOrder, "Package Size"},
    {"Label3",    Kind::Label,     "",       248,   0,  45,  13,    kNoTabOrder, "File name"},
    {"Label4",    Kind::Label,     "",       336,  56,  22,  13,    kNoTabOrder, "Sent"},
    {"Label5",    Kind::Label,     "",       384,  56,  31,  13,    kNoTabOrder, "Taken"},
    {"Label6",    Kind::Label,     "",       448,  56,  20,  13,    kNoTabOrder, "Lost"},
    {"Label10",   Kind::Label,     "",       416,  24,  59,  13,    kNoTabOrder, "Ping delay S"},
    {"Label8",    Kind::Label,     "",        24,   0,  86,  16,    kNoTabOrder, "pingmon"},
    {"Panel1",    Kind::Panel,     "",       160,  48, 151,  61,    13,          ""},
    {"Label7",    Kind::Label,     "Panel1",  16,   8, 122,  13,    kNoTabOrder, "Min         Max         Curent"},
    {"Edit1",     Kind::Edit,      "",         8,  72, 145,  32,    0,           "127.0.0.1"},
    {"Edit2",     Kind::Edit,      "",       328,  24,  41,  21,    1,           "56"},
    {"RichEdit1", Kind::RichEdit,  "",         8, 120, 473, 185,    2,           "Место вывода результатов "},
    {"Button1",   Kind::Button,    "",        16,  24,  57,  25,    3,           "Ping"},
    {"Edit3",     Kind::Edit,      "",       320,  72,  49,  32,    4,           "0"},
    {"Edit4",     Kind::Edit,      "",       296,   0, 121,  21,    5,           "log1.txt"},
    {"Edit5",     Kind::Edit,      "",       376,  72,  49,  32,    6,           "0"},
    {"Edit6",     Kind::Edit,      "",       432,  72,  49,  32,    7,           "0"},
    {"Button2",   Kind::Button,    "",        88,  24,  57,  25,    8,           "Stop"},
    {"Edit7",     Kind::Edit,      "",       168,  72,  41,  32,    9,           "000"},
    {"Edit8",     Kind::Edit,      "",       216,  72,  41,  32,    10,          "000"},
    {"Edit9",     Kind::Edit,      "",       264,  72,  41,  32,    11,          "000"},
    {"Edit10",    Kind::Edit,      "",       432,   0,  25,  21,    12,          "3"},
    {"Ping1",     Kind::Ping,      nullptr,    0,   0,   0,   0,    kNoTabOrder, ""},
    {"Timer1",    Kind::Timer,     nullptr,    0,   0,   0,   0,    kNoTabOrder, ""},
};

struct FontRow {
    const char* object;
    TFont font; // family, height, colour, style, character set
};

// Objects not listed use the window's font.
const FontRow kFonts[] = {
    {"Label8",    {"MS Sans Serif", -13, clRed,        fsBold | fsItalic, DEFAULT_CHARSET}},
    {"Panel1",    {"MS Sans Serif",  -8, clWindowText, 0,                 DEFAULT_CHARSET}},
    {"Edit1",     {"MS Sans Serif", -19, clRed,        0,                 DEFAULT_CHARSET}},
    {"Edit3",     {"MS Sans Serif", -19, clBlue,       0,                 DEFAULT_CHARSET}},
    {"Edit5",     {"MS Sans Serif", -19, clTeal,       0,                 DEFAULT_CHARSET}},
    {"Edit6",     {"MS Sans Serif", -19, clRed,        0,                 DEFAULT_CHARSET}},
    {"Edit7",     {"MS Sans Serif", -19, clBlue,       fsBold,            DEFAULT_CHARSET}},
    {"Edit8",     {"MS Sans Serif", -19, clBlue,       fsBold,            DEFAULT_CHARSET}},
    {"Edit9",     {"MS Sans Serif", -19, clTeal,       fsBold,            DEFAULT_CHARSET}},
    {"RichEdit1", {"MS Sans Serif", -16, clNavy,       0,                 DEFAULT_CHARSET}},
    {"Button1",   {"MS Serif",      -16, clBlack,      fsBold | fsItalic, EASTEUROPE_CHARSET}},
    {"Button2",   {"MS Serif",      -16, clWindowText, fsBold | fsItalic, EASTEUROPE_CHARSET}},
};
// clang-format on

const TFont* FontOf(const char* object) {
    for (const FontRow& row : kFonts)
        if (String(row.object) == object)
            return &row.font;
    return nullptr;
}

} // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    // The window's settings.
    SetCaption("ping  v02p");
    SetBorderStyle(bsSingle);
    SetClientWidth(495);
    SetClientHeight(165);
    SetBounds(421, 411, Width(), Height());
    SetPosition(poDesigned);
    SetColor(clBtnFace);
    SetFont(TFont{"MS Sans Serif", -11, clWindowText, 0, DEFAULT_CHARSET});
    SetIcon("pingmon.xpm");

    CreateFromDescription();
}

void TForm1::CreateFromDescription() {
    for (const ObjectRow& row : kObjects) {
        TComponent* object = nullptr;
        switch (row.kind) {
        case Kind::Label: {
            auto* label = new TLabel(this);
            label->SetCaption(row.text);
            object = label;
            break;
        }
        case Kind::Edit: {
            auto* edit = new TEdit(this);
            edit->SetText(row.text);
            object = edit;
            break;
        }
        case Kind::RichEdit: {
            auto* richEdit = new TRichEdit(this);
            richEdit->Lines().Add(row.text);
            object = richEdit;
            break;
        }
        case Kind::Button: {
            auto* button = new TButton(this);
            button->SetCaption(row.text);
            object = button;
            break;
        }
        case Kind::Panel: {
            auto* panel = new TPanel(this);
            panel->SetCaption(row.text);
            object = panel;
            break;
        }
        case Kind::Ping:
            object = new TPing(this);
            break;
        case Kind::Timer: {
            auto* timer = new TTimer(this);
            timer->SetEnabled(false); // disabled before it is given its interval
            object = timer;
            break;
        }
        }
        object->SetName(row.name);
        if (auto* control = dynamic_cast<TControl*>(object)) {
            const String parent = row.parent;
            control->SetParent(parent.empty() ? this
                                              : static_cast<TWinControl*>(FindComponent(parent)));
            control->SetBounds(row.left, row.top, row.width, row.height);
            if (const TFont* font = FontOf(row.name))
                control->SetFont(*font);
        }
        if (auto* windowed = dynamic_cast<TWinControl*>(object); windowed && row.tabOrder >= 0)
            windowed->SetTabOrder(row.tabOrder);
    }

    // Each object in the field that bears its name.
    Label1 = static_cast<TLabel*>(FindComponent("Label1"));
    Edit1 = static_cast<TEdit*>(FindComponent("Edit1"));
    Label2 = static_cast<TLabel*>(FindComponent("Label2"));
    Edit2 = static_cast<TEdit*>(FindComponent("Edit2"));
    RichEdit1 = static_cast<TRichEdit*>(FindComponent("RichEdit1"));
    Button1 = static_cast<TButton*>(FindComponent("Button1"));
    Ping1 = static_cast<TPing*>(FindComponent("Ping1"));
    Timer1 = static_cast<TTimer*>(FindComponent("Timer1"));
    Edit3 = static_cast<TEdit*>(FindComponent("Edit3"));
    Edit4 = static_cast<TEdit*>(FindComponent("Edit4"));
    Label3 = static_cast<TLabel*>(FindComponent("Label3"));
    Edit5 = static_cast<TEdit*>(FindComponent("Edit5"));
    Edit6 = static_cast<TEdit*>(FindComponent("Edit6"));
    Label4 = static_cast<TLabel*>(FindComponent("Label4"));
    Label5 = static_cast<TLabel*>(FindComponent("Label5"));
    Label6 = static_cast<TLabel*>(FindComponent("Label6"));
    Button2 = static_cast<TButton*>(FindComponent("Button2"));
    Edit7 = static_cast<TEdit*>(FindComponent("Edit7"));
    Edit8 = static_cast<TEdit*>(FindComponent("Edit8"));
    Edit9 = static_cast<TEdit*>(FindComponent("Edit9"));
    Edit10 = static_cast<TEdit*>(FindComponent("Edit10"));
    Label10 = static_cast<TLabel*>(FindComponent("Label10"));
    Panel1 = static_cast<TPanel*>(FindComponent("Panel1"));
    Label7 = static_cast<TLabel*>(FindComponent("Label7"));
    Label8 = static_cast<TLabel*>(FindComponent("Label8"));

    // Further settings.
    Label1->SetColor(clBtnFace);
    Panel1->SetBevelOuter(bvRaised);
    Panel1->SetBevelInner(bvNone);
    Panel1->SetBevelWidth(1);
    Panel1->SetBorderWidth(5);
    Panel1->SetColor(clBtnFace);
    Panel1->SetAlignment(taRightJustify);
    Panel1->SetParentBiDiMode(false);
    Panel1->SetBiDiMode(bdRightToLeftReadingOnly);
    Panel1->SetTabStop(false);
    Button1->SetDefault(false);
    Button1->SetCancel(false);
    Button2->SetDefault(false);
    Button2->SetCancel(false);
    Ping1->SetSize(56);
    Ping1->SetTimeout(4000);
    Ping1->SetTTL(64);
    Ping1->SetFlags(0);
    Timer1->SetInterval(3000);

    // Event bindings.
    Button1->OnClick = TNotifyEvent(this, &TForm1::Button1Click);
    Button2->OnClick = TNotifyEvent(this, &TForm1::Button2Click);
    Timer1->OnTimer = TNotifyEvent(this, &TForm1::Timer1Timer);
    Ping1->OnEchoRequest = TPingRequest(this, &TForm1::Ping1EchoRequest);
    Ping1->OnEchoReply = TPingReply(this, &TForm1::Ping1EchoReply);
    Ping1->OnDnsLookupDone = TDnsLookupDone(this, &TForm1::Ping1DnsLookupDone);
}

TForm1::~TForm1() {
    // The controls go before Ping1, whose destruction reports a pending lookup as cancelled:
    // that notice must not reach them, so Ping1's events are unbound first.
    if (Ping1 != nullptr) {
        Ping1->OnDnsLookupDone = {};
        Ping1->OnEchoReply = {};
        Ping1->OnEchoRequest = {};
    }
}

// ---------------------------------------------------------------------------------------
// The monitor cycle.

void TForm1::Button1Click(TObject* /*Sender*/) {
    SentCount = 0;
    Edit3->SetText(IntToStr(SentCount));
    LostCount = 0;
    Edit6->SetText(IntToStr(LostCount));
    TakenCount = 0;
    Edit5->SetText(IntToStr(TakenCount));
    // A period whose milliseconds an unsigned 32-bit interval cannot hold, a negative one
    // among them, would wrap to some other period ("115964117" to 8 ms, "-1" to 49.7 days):
    // it is refused as a period that is no number is, and a running cycle keeps its period.
    const int seconds = StrToInt(Edit10->Text());
    if (seconds < 0 ||
        static_cast<unsigned>(seconds) > std::numeric_limits<unsigned>::max() / 1000u)
        throw EConvertError("'" + Edit10->Text() + "' is not a valid integer value");
    Timer1->SetInterval(static_cast<unsigned>(seconds) * 1000u);
    Timer1->SetEnabled(true);
}

void TForm1::Button2Click(TObject* /*Sender*/) {
    Timer1->SetEnabled(false);
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
    if (!OpenLogFile(Edit4->Text()))
        return;
    // No file stays open from one tick to the next, also when an error ends this one early.
    try {
        RichEdit1->Lines().Clear();
        Ping1->SetSize(StrToInt(Edit2->Text()));
        // The time is taken just before the lookup starts, so every result line carries the
        // time of the tick that started its lookup, for an address and a host name alike.
        TickTime = Now();
        WORD milliseconds = 0;
        DecodeTime(TickTime, TickHour, TickMinute, TickSecond, milliseconds);
        Ping1->DnsLookup(Edit1->Text());

        for (int i = 0; i < RichEdit1->Lines().Count(); ++i)
            Writeln(LogFile, RichEdit1->Lines().Strings(i));
        CloseFile(LogFile);
    } catch (...) {
        ReleaseLogFile();
        throw;
    }
}

void TForm1::AddPaneLine(const String& line) {
    RichEdit1->Lines().Add(line);
    // Inside a tick the file is open, and the tick writes the pane's lines at its end. A line
    // that comes after that (a host name's lookup completes between ticks) is appended now,
    // the file opened and closed as a tick does, so every line reaches the log once, in order.
    if (IsOpen(LogFile) || !OpenLogFile(Edit4->Text()))
        return;
    try {
        Writeln(LogFile, line);
        CloseFile(LogFile);
    } catch (...) {
        ReleaseLogFile();
        throw;
    }
}

void TForm1::Ping1DnsLookupDone(TObject* /*Sender*/, WORD Error) {
    if (Error != 0) {
        AddPaneLine(kHostNotFound + Edit1->Text() + "'");
        return;
    }
    MessageBeep(0);
    ++SentCount;
    Edit3->SetText(IntToStr(SentCount));
    Ping1->SetAddress(Ping1->LookupResult());
    Ping1->Ping();
}

void TForm1::Ping1EchoReply(TObject* /*Sender*/, TObject* /*Icmp*/, int Status) {
    if (Status == 0) {
        PlaySoundA("trevoga.wav", nullptr, SND_ASYNC);
        ++LostCount;
        Edit6->SetText(IntToStr(LostCount));
        return;
    }
    const String line = IntToStr(SentCount) + ";" + IntToStr(TickHour) + ":" +
                        IntToStr(TickMinute) + ":" + IntToStr(TickSecond) + ";" +
                        Ping1->TargetIP() + ";" + UIntToStr(Ping1->Reply().RoundTripTime);
    ReplyLine = LeftStr(line, kReplyLineLength);
    AddPaneLine(ReplyLine);
    ++TakenCount;
    Edit5->SetText(IntToStr(TakenCount));
    CurrentRtt = static_cast<int>(Ping1->Reply().RoundTripTime);
    Edit9->SetText(IntToStr(CurrentRtt));
    // The run's first reply seeds both figures, whichever echo it answers: seeded only by the
    // reply to echo 1, a run whose first echo was lost would show an earlier run's figures (or
    // 0) all along. TakenCount, reset by "Ping", has just counted this reply.
    if (TakenCount == 1) {
        MinRtt = CurrentRtt;
        MaxRtt = CurrentRtt;
        Edit7->SetText(IntToStr(MinRtt));
        Edit8->SetText(IntToStr(MaxRtt));
    }
    if (!(CurrentRtt > MinRtt))
        MinRtt = CurrentRtt;
    Edit7->SetText(IntToStr(MinRtt));
    if (CurrentRtt > MaxRtt)
        MaxRtt = CurrentRtt;
    Edit8->SetText(IntToStr(MaxRtt));
}

void TForm1::Ping1EchoRequest(TObject* /*Sender*/, TObject* /*Icmp*/) {}
