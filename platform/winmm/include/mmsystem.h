// The sound service: playing a named sound.
#pragma once

#include "windef.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_ALIAS 0x00010000L
#define SND_FILENAME 0x00020000L

// Plays pszSound: without SND_ALIAS or SND_FILENAME it is looked up as a sound event name of
// the desktop's theme first, then as a file (a relative name against the current directory);
// when neither exists the desktop's default alert plays, unless SND_NODEFAULT. SND_ASYNC
// returns at once while the sound plays. FALSE when nothing could be played; having no sound
// device is a normal case, never shown to the user.
//
// In detail:
// - An event name is the theme's own ("dialog-warning") or one of the platform's sound aliases
//   (case-insensitive): SystemDefault and .Default (the theme's "bell"), SystemAsterisk
//   ("dialog-information"), SystemExclamation ("dialog-warning"), SystemHand ("dialog-error"),
//   SystemQuestion ("dialog-question"), SystemStart ("service-login"), SystemExit
//   ("service-logout"). An event the theme lacks falls back on its less specific names
//   ("dialog-warning-loud", then "dialog-warning").
// - A name with a slash or an extension ("/x/y.wav", "my-alarm.wav", "trevoga.wav") is a file
//   name only, even with SND_ALIAS: never an event name, nor cut short at a dash.
// - A relative file name not found in the current directory is looked for in the executable's
//   folder and then in the installed program's data folder, where the program's own sounds
//   are. An absolute name is taken as it is.
// - The default alert is the theme's "bell", the same sound as MessageBeep(0).
// - Without SND_ASYNC the call returns when the sound has ended (or was stopped); on a device
//   that stalls, two seconds past the sound's length at the latest.
// - A new sound stops the one this call played before; with SND_NOSTOP it does not, and the
//   call returns FALSE while that sound still plays.
// - A null pszSound stops the sound and returns TRUE. hmod is not used.
// - SND_MEMORY and SND_LOOP are not supported: FALSE, nothing plays.
extern "C" BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);
