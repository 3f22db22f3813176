#pragma once

// The game's window, event and key calls over the system's GLFW 3 library. Key codes and actions
// are the game's own; the binding translates every GLFW event into them.
namespace starjoust::platform {

constexpr int keyEsc = 257, keyUp = 283, keyDown = 284, keyLeft = 285, keyRight = 286, keyDel = 297;
constexpr int press = 1, release = 0;

enum class WindowMode { window, fullscreen };

using KeyCallback = void (*)(int key, int action);
// Window pixels from the top-left corner.
using MouseButtonCallback = void (*)(int button, int action, double x, double y);
using CursorCallback = void (*)(double x, double y);

constexpr int mouseLeft = 0;

// Starts the windowing library; a failure shows as openWindow returning false.
void init();

// Opens the one window with a compatibility OpenGL context made current; false when none could be
// opened (including when init failed).
bool openWindow(int width, int height, int redBits, int greenBits, int blueBits, int alphaBits,
                int depthBits, int stencilBits, WindowMode mode);

void setWindowTitle(const char* title);
void enableStickyKeys();

// Receives printable keys with their own code, the keys named above, presses and releases only:
// auto-repeat never reaches it.
void setKeyCallback(KeyCallback callback);

// The left mouse button (press and release) and cursor moves over the window; they run where key events do.
void setMouseButtonCallback(MouseButtonCallback callback);
void setCursorCallback(CursorCallback callback);

void swapInterval(int interval);

// Presents the frame, then polls window and key events; the key callback runs here.
void swapBuffers();

// False once the player has closed the window (or none is open).
bool windowOpened();

// Closes the window and shuts the library down.
void terminate();

// Waits until the window system has handed over every event it generated so far, so that the next
// swap delivers them (an event sent just before this call is not left for a later frame).
void syncEvents();

}  // namespace starjoust::platform
