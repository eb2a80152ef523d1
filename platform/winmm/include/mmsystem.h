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
extern "C" BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);
