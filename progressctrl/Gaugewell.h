// Gaugewell's face to the installer that loads it: the library's file name and its exports.
//
// Window handles are opaque pointers to the installer's widgets (QWidget*); what the library returns
// for a window it made is a small integer id, nonzero on success. Every widget lives on the thread of
// the QApplication, which the installer runs; an export called from another thread is carried out
// there as a blocking queued call. Text arguments are narrow, in the "ANSI code page" (UTF-8 unless
// set otherwise).
#pragma once

#ifdef GAUGEWELL_BUILDING
#define GAUGEWELL_API __attribute__((visibility("default")))
#else
#define GAUGEWELL_API
#endif

#define GAUGEWELL_LIBRARY "libGaugewell.so"

extern "C" {

typedef void* GaugewellWnd;

// A progress bar at (x, y) of the given size inside parent, drawn from the two pictures; it starts as a
// moving marker. Returns its id, or 0 (no parent, no application). The exports below act on the newest.
GAUGEWELL_API int CreateGaugewellEx(GaugewellWnd parent, int x, int y, int width, int height,
                                    const char* fillPath, const char* backgroundPath);
// range != 0 makes the range 0..range; the position counts in the determinate mode only. Returns 0.
GAUGEWELL_API int SetPos(int position, int range);
// 0 determinate bar, 1 moving marker, anything else the standard bar; shown at the next paint.
// Returns 0, or -1 when there is no bar.
GAUGEWELL_API int SetDrawType(int type);
// Clips any widget to the rounded rectangle (0, 0, width, height) with the given corner ellipse.
// Returns 1, or 0 for a null window. (The name is spelled as installers call it.)
GAUGEWELL_API int SetWinodwsRange(GaugewellWnd window, int width, int height, int ellipseWidth,
                                  int ellipseHeight);

// The picture window (one per process): a slideshow cross-fading in 20 steps, each followed by
// fadeStepDelayMs, every picture then held for displayMs. A second call moves the window, taking width
// and height as its right and bottom edges. Returns the window's id, or 0.
GAUGEWELL_API int CreatePicStaticWnd(int x, int y, int width, int height, GaugewellWnd parent, int displayMs,
                                     int fadeStepDelayMs);
// Appends a picture to the slideshow; 1, or 0 before the picture window exists.
GAUGEWELL_API int AddStaticWndPicPath(const char* path);

typedef void (*GaugewellIniCallback)(const char* section, const char* name, const char* value);
// With a null key, calls back once per key of the section in file order with its value (at most 1023
// bytes). Returns 1, also for a missing file or section.
GAUGEWELL_API int GetIniSectionsAndCallBack(const char* iniPath, const char* section, const char* key,
                                            GaugewellIniCallback callback);
// Sets the named event when it exists and then waits a second, so that its waiter acts before the
// installer goes on; returns at once when there is no such event.
GAUGEWELL_API void OpenAndReleaseMutex(const char* eventName);
}
