// Window manager calls: window classes, windows that are never shown, and messages posted to
// them through the application's event loop.
#pragma once

#include "windef.h"

typedef struct HWND__* HWND;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra; // bytes of slots for SetWindowLong(Ptr)A, index 0 upwards
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

// What WM_NCCREATE and WM_CREATE carry in lParam.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_USER 0x0400

#define WS_POPUP 0x80000000L
#define WS_EX_TOOLWINDOW 0x00000080L

#define WINUSERAPI extern "C"

// Registers a class under its name and instance. 0 with ERROR_CLASS_ALREADY_EXISTS when that
// name is registered for that instance already.
WINUSERAPI ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);

// Copies the registered class record; FALSE with ERROR_CLASS_DOES_NOT_EXIST when there is none.
WINUSERAPI BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName,
                                     LPWNDCLASSA lpWndClass);

// Makes a window of a registered class. Its procedure receives WM_NCCREATE and WM_CREATE
// before this returns; its slots are all zero then. Windows are used on the event loop's
// thread. A window handle is never reused, so a message for a window that is gone finds none.
WINUSERAPI HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                       HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                       LPVOID lpParam);

// Slots in the window's extra bytes: the 32-bit form, and the pointer-sized form that holds a
// reference on every host. They return the slot's previous value; 0 with ERROR_INVALID_INDEX
// for a slot past the class's extra bytes, ERROR_INVALID_WINDOW_HANDLE for no window.
WINUSERAPI LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
WINUSERAPI LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
WINUSERAPI LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
WINUSERAPI LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);

// The default handling: TRUE for WM_NCCREATE, 0 for anything else.
WINUSERAPI LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Sends WM_DESTROY and WM_NCDESTROY to the window's procedure, then removes the window; every
// message still queued for it is dropped.
WINUSERAPI BOOL WINAPI DestroyWindow(HWND hWnd);

// Queues a message for the window, from any thread; the event loop's thread delivers it to
// the window's procedure in posting order. FALSE with ERROR_INVALID_WINDOW_HANDLE when there
// is no such window (or no event loop to deliver it).
WINUSERAPI BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// TRUE while the window exists; callable from any thread.
WINUSERAPI BOOL WINAPI IsWindow(HWND hWnd);

// Plays the desktop's default beep (uType 0) and returns at once. Implemented by the sound
// stand-in (winmm), which a program that beeps links.
WINUSERAPI BOOL WINAPI MessageBeep(UINT uType);
