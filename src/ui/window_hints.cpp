#include "ui/window_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace Ui {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name, std::size_t length) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(length), name), nullptr);
    if (!reply) return XCB_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

}  // namespace

void keepOffTaskbar(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());  // creates the native window
    static constexpr char state[] = "_NET_WM_STATE", taskbar[] = "_NET_WM_STATE_SKIP_TASKBAR",
                          pager[] = "_NET_WM_STATE_SKIP_PAGER";
    const xcb_atom_t stateAtom = atom(c, state, sizeof state - 1);
    const std::array<xcb_atom_t, 2> skip{atom(c, taskbar, sizeof taskbar - 1), atom(c, pager, sizeof pager - 1)};
    if (stateAtom == XCB_NONE || skip[0] == XCB_NONE || skip[1] == XCB_NONE) return;
    if (window->isVisible()) {
        // A mapped window asks the window manager (add = 1), one message per pair of states.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = stateAtom;
        message.data.data32[0] = 1;
        message.data.data32[1] = skip[0];
        message.data.data32[2] = skip[1];
        message.data.data32[3] = 1;  // from an application
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    } else {
        // An unmapped one carries the states it starts with; Qt adds its own to them on show.
        std::vector<xcb_atom_t> states;
        if (xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                states.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        for (const xcb_atom_t a : skip)
            if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    }
    xcb_flush(c);
}

}  // namespace Ui
