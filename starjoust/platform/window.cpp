#include "starjoust/platform/window.h"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's native-access header would also pull in the X extension headers; this is all that is used.
extern "C" Display* glfwGetX11Display(void);

namespace starjoust::platform {
namespace {

bool initialised = false;
GLFWwindow* openedWindow = nullptr;
KeyCallback keyCallback = nullptr;
MouseButtonCallback mouseButtonCallback = nullptr;
CursorCallback cursorCallback = nullptr;

// The game's code for a GLFW key, or -1 for keys the game has no code for.
int translateKey(int key) {
    switch (key) {
        case GLFW_KEY_ESCAPE: return keyEsc;
        case GLFW_KEY_UP: return keyUp;
        case GLFW_KEY_DOWN: return keyDown;
        case GLFW_KEY_LEFT: return keyLeft;
        case GLFW_KEY_RIGHT: return keyRight;
        case GLFW_KEY_DELETE: return keyDel;
        default: break;
    }
    // Printable keys have the same code in both numberings.
    const bool printable = key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT;
    return printable ? key : -1;
}

void onGlfwKey(GLFWwindow*, int key, int, int action, int) {
    // A repeat is neither press nor release to the game, which would read it as a release.
    if (keyCallback == nullptr || action == GLFW_REPEAT) {
        return;
    }
    const int code = translateKey(key);
    if (code < 0) {
        return;
    }
    keyCallback(code, action == GLFW_PRESS ? press : release);
}

void onGlfwMouseButton(GLFWwindow* window, int button, int action, int) {
    if (mouseButtonCallback == nullptr || button != GLFW_MOUSE_BUTTON_LEFT) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    mouseButtonCallback(mouseLeft, action == GLFW_PRESS ? press : release, x, y);
}

void onGlfwCursor(GLFWwindow*, double x, double y) {
    if (cursorCallback != nullptr) {
        cursorCallback(x, y);
    }
}

}  // namespace

void init() {
    initialised = glfwInit() == GLFW_TRUE;
}

bool openWindow(int width, int height, int redBits, int greenBits, int blueBits, int alphaBits,
                int depthBits, int stencilBits, WindowMode mode) {
    if (!initialised || openedWindow != nullptr) {
        return false;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, redBits);
    glfwWindowHint(GLFW_GREEN_BITS, greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, stencilBits);
    // The default context hints (OpenGL 1.0 or later, any profile) give a compatibility context,
    // which the immediate-mode drawing needs.
    // The projection is fixed to the opening size, so the window keeps it.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWmonitor* monitor = mode == WindowMode::fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    openedWindow = glfwCreateWindow(width, height, "", monitor, nullptr);
    if (openedWindow == nullptr) {
        return false;
    }
    glfwMakeContextCurrent(openedWindow);
    glfwSetKeyCallback(openedWindow, onGlfwKey);
    glfwSetMouseButtonCallback(openedWindow, onGlfwMouseButton);
    glfwSetCursorPosCallback(openedWindow, onGlfwCursor);
    return true;
}

void setWindowTitle(const char* title) {
    if (openedWindow != nullptr) {
        glfwSetWindowTitle(openedWindow, title);
    }
}

void enableStickyKeys() {
    if (openedWindow != nullptr) {
        glfwSetInputMode(openedWindow, GLFW_STICKY_KEYS, GLFW_TRUE);
    }
}

void setKeyCallback(KeyCallback callback) {
    keyCallback = callback;
}

void setMouseButtonCallback(MouseButtonCallback callback) {
    mouseButtonCallback = callback;
}

void setCursorCallback(CursorCallback callback) {
    cursorCallback = callback;
}

void swapInterval(int interval) {
    if (openedWindow != nullptr) {
        glfwSwapInterval(interval);
    }
}

void swapBuffers() {
    if (openedWindow != nullptr) {
        glfwSwapBuffers(openedWindow);
        glfwPollEvents();
    }
}

bool windowOpened() {
    return openedWindow != nullptr && glfwWindowShouldClose(openedWindow) == GLFW_FALSE;
}

void terminate() {
    if (openedWindow != nullptr) {
        glfwDestroyWindow(openedWindow);
        openedWindow = nullptr;
    }
    if (initialised) {
        glfwTerminate();
        initialised = false;
    }
}

void syncEvents() {
    // A round trip: the server answers after it has sent every earlier event, and Xlib queues
    // those while it waits, for the next poll to deliver.
    if (openedWindow != nullptr) {
        XSync(glfwGetX11Display(), False);
    }
}

}  // namespace starjoust::platform
