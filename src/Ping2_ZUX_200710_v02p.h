// The monitor's main window: its controls, the monitor cycle behind "Ping", "Stop" and the
// timer, and the window's description.
#pragma once

#include "ComCtrls.hpp"
#include "Controls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "Graphics.hpp"
#include "Ping.h"
#include "StdCtrls.hpp"
#include "TextFiles.hpp"

class TForm1 : public TForm {
public:
    // Creates the window from its description; fails with the engine's TICMPException when
    // Ping1's echo engine cannot start.
    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    TLabel* Label1 = nullptr;
    TEdit* Edit1 = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* Edit2 = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TButton* Button1 = nullptr;
    TPing* Ping1 = nullptr;
    TTimer* Timer1 = nullptr;
    TEdit* Edit3 = nullptr;
    TEdit* Edit4 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* Edit5 = nullptr;
    TEdit* Edit6 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TButton* Button2 = nullptr;
    TEdit* Edit7 = nullptr;
    TEdit* Edit8 = nullptr;
    TEdit* Edit9 = nullptr;
    TEdit* Edit10 = nullptr;
    TLabel* Label10 = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;

    void Button1Click(TObject* Sender);
    void Ping1DnsLookupDone(TObject* Sender, WORD Error);
    void Ping1EchoReply(TObject* Sender, TObject* Icmp, int Status);
    void Ping1EchoRequest(TObject* Sender, TObject* Icmp);
    void Timer1Timer(TObject* Sender);
    void Button2Click(TObject* Sender);

private:
    void CreateFromDescription();
    // Adds a line to the output pane, and to the log file when it comes after the tick's
    // write.
    void AddPaneLine(const String& line);
};

// The program's one window, set when the application creates it.
extern TForm1* Form1;

// The monitor state: one set per process, all zero or empty at start.
extern int SentCount;
extern int LostCount;
extern int TakenCount;
extern int CurrentRtt;
extern int MinRtt;
extern int MaxRtt;
extern String ReplyLine;
extern TDateTime TickTime;
extern WORD TickHour;
extern WORD TickMinute;
extern WORD TickSecond;
extern TextFile LogFile;
extern String LogFileName;
