// Runs the window layer one command at a time for the window tests, which look at the screen
// from the X server's side while the layer runs under Wine. One command a line on standard
// input; every command is answered by one line "= values..." on standard output once it is
// done ("= -" for an unknown command).
//
//   open W H [TITLE]       open_window, "= 1" or "= 0"
//   setup                  open_benchmark_window as the program runs it (with its pause)
//   geometry               outer left top right bottom, client left top width height, style
//   screen                 screen width height
//   status                 the benchmark window's status bar with its four fields and texts
//   parts                  right edges of the status bar's parts; status bar top and bottom
//   text F TEXT | progress F V
//   image W H              create_image, "= index"
//   view X Y W H I         create_image_view
//   show I | target I | target window | stop
//   box X Y W H COLOUR | line X1 Y1 X2 Y2 COLOUR
//   poll | poll_for MS     poll_window_event once, or for MS ms until a close request (16)
//   post_and_poll N        posts N messages to the program's queue, then polls N + 1 times
//   post_after_empty N     N times: polls until a poll finds nothing, posts one message at
//                          once and polls once; the events of those single polls
//   count_peeks            counts the looks at the message queue from now on
//   drawing_test K         drawing test K (1 to 4) as the program runs it, over the set-up
//                          (see setup); the queue's looks during it and its values_total
//   sysclose | altf4       Close from the window menu, Alt+F4 on the keyboard
//   invalidate_view        the system asks the view to repaint (at the next message)
//   controls               the common controls' major version; 1 if they are version 6 from
//                          the side-by-side store
//   destroy                the window destroyed behind the layer's back, as the system may
//   path windows|wine      take Windows' path or Wine's from now on (before the first open)
//   waits                  the waits the layer has made for Wine so far
//   refuse_foreground      the system refuses the foreground to the next window opened
//   dpi                    1 if the process is DPI-aware; the thread's DPI awareness (2: per
//                          monitor), -1 where the system cannot tell
//   window_dpi             the DPI of the monitor the window is on, as the layer takes it
//   close | release | delay MS | quit
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "drawing_benchmark/drawing_benchmark.h"
#include "platform/window.h"
#include "platform/win32/window_state.h"
#include "platform/win32/wine.h"
#include "platform/win32/wide_text.h"
#include "own_run.h"

namespace {

const char* const benchmark_title = "Vantor 2D-Drawing-Test";
long long peeks = 0;  // PeekMessageW calls since count_peeks

window* current = nullptr;
std::vector<image*> images;
std::wstring title;

HWND our_hwnd() { return FindWindowW(nullptr, title.c_str()); }

void reply(const std::vector<long long>& values) {
  std::printf("=");
  for (long long v : values) std::printf(" %lld", v);
  std::printf("\n");
  std::fflush(stdout);
}

long long number(const char* s) { return std::strtoll(s, nullptr, 0); }

image* image_at(long long index) {
  return index >= 0 && index < static_cast<long long>(images.size())
             ? images[static_cast<size_t>(index)]
             : nullptr;
}

void press(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

}  // namespace

int main() {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    std::vector<std::string> words;
    std::string rest;  // the text of "open W H TEXT" and "text F TEXT"
    {
      const char* p = line;
      while (*p != '\0') {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        if ((words.size() == 3 && words[0] == "open") ||
            (words.size() == 2 && words[0] == "text")) {
          rest = p;
          break;
        }
        const char* end = std::strchr(p, ' ');
        if (end == nullptr) end = p + std::strlen(p);
        words.emplace_back(p, end);
        p = end;
      }
    }
    if (words.empty()) continue;
    const std::string& c = words[0];
    auto arg = [&](size_t i) { return i < words.size() ? number(words[i].c_str()) : 0; };

    if (c == "open") {
      std::string t = rest.empty() ? benchmark_title : rest;
      title = wide(t);
      window* w = open_window(static_cast<int>(arg(1)), static_cast<int>(arg(2)), t.c_str(),
                              WINDOW_FIXED_DIALOG);
      if (w != nullptr) current = w;
      reply({w != nullptr});
    } else if (c == "setup") {
      title = wide(benchmark_title);
      bool ok = open_benchmark_window();
      current = benchmark_window;
      images.push_back(backbuffer);
      reply({ok, static_cast<long long>(images.size() - 1)});
    } else if (c == "geometry") {
      HWND h = our_hwnd();
      RECT outer{}, client{};
      POINT origin{0, 0};
      GetWindowRect(h, &outer);
      GetClientRect(h, &client);
      ClientToScreen(h, &origin);
      reply({outer.left, outer.top, outer.right, outer.bottom, origin.x, origin.y, client.right,
             client.bottom, static_cast<long long>(GetWindowLongW(h, GWL_STYLE))});
    } else if (c == "screen") {
      reply({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    } else if (c == "status") {
      bool ok = create_benchmark_status_bar(current);
      reply({ok});
    } else if (c == "parts") {
      HWND bar = FindWindowExW(our_hwnd(), nullptr, STATUSCLASSNAMEW, nullptr);
      std::vector<long long> values;
      if (bar != nullptr) {
        int rights[16];
        int n =
            static_cast<int>(SendMessageW(bar, SB_GETPARTS, 16, reinterpret_cast<LPARAM>(rights)));
        for (int i = 0; i < n; ++i) values.push_back(rights[i]);
        RECT r;
        GetWindowRect(bar, &r);
        MapWindowPoints(nullptr, our_hwnd(), reinterpret_cast<POINT*>(&r), 2);
        values.push_back(r.top);
        values.push_back(r.bottom);
      }
      reply(values);
    } else if (c == "text") {
      set_status_text(static_cast<int>(arg(1)), rest.c_str());
      reply({1});
    } else if (c == "progress") {
      set_status_progress(static_cast<int>(arg(1)), arg(2));
      reply({1});
    } else if (c == "image") {
      image* img = create_image(static_cast<int>(arg(1)), static_cast<int>(arg(2)));
      images.push_back(img);
      reply({img != nullptr ? static_cast<long long>(images.size() - 1) : -1});
    } else if (c == "view") {
      reply({create_image_view(static_cast<int>(arg(1)), static_cast<int>(arg(2)),
                               static_cast<int>(arg(3)), static_cast<int>(arg(4)),
                               image_at(arg(5)))});
    } else if (c == "show") {
      set_image_view(image_at(arg(1)));
      reply({1});
    } else if (c == "target") {
      if (words.size() > 1 && words[1] == "window") {
        start_drawing(current);
      } else {
        start_drawing(image_at(arg(1)));
      }
      reply({1});
    } else if (c == "stop") {
      stop_drawing();
      reply({1});
    } else if (c == "box") {
      draw_box(static_cast<int>(arg(1)), static_cast<int>(arg(2)), static_cast<int>(arg(3)),
               static_cast<int>(arg(4)), static_cast<uint32_t>(arg(5)));
      reply({1});
    } else if (c == "line") {
      draw_line(static_cast<int>(arg(1)), static_cast<int>(arg(2)), static_cast<int>(arg(3)),
                static_cast<int>(arg(4)), static_cast<uint32_t>(arg(5)));
      reply({1});
    } else if (c == "poll") {
      reply({poll_window_event()});
    } else if (c == "poll_for") {
      ULONGLONG start = GetTickCount64();
      int event = 0;
      while (event != WINDOW_EVENT_CLOSE &&
             GetTickCount64() - start < static_cast<ULONGLONG>(arg(1))) {
        event = poll_window_event();
        if (event == 0) Sleep(0);
      }
      reply({event == WINDOW_EVENT_CLOSE ? event : 0});
    } else if (c == "post_and_poll") {
      for (long long i = 0; i < arg(1); ++i) PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
      Sleep(5);
      std::vector<long long> events;
      for (long long i = 0; i <= arg(1); ++i) events.push_back(poll_window_event());
      reply(events);
    } else if (c == "post_after_empty") {
      std::vector<long long> events;
      for (long long i = 0; i < arg(1); ++i) {
        for (int j = 0; j < 1000 && poll_window_event() != 0; ++j) {
        }
        PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        events.push_back(poll_window_event());
      }
      reply(events);
    } else if (c == "count_peeks") {
      win32_window::win32.peek_message = [](LPMSG m, HWND h, UINT low, UINT high,
                                            UINT remove) -> BOOL {
        ++peeks;
        return PeekMessageW(m, h, low, high, remove);
      };
      reply({1});
    } else if (c == "drawing_test") {
      const long long before = peeks;
      ours_values_per_second(static_cast<int>(arg(1)));
      reply({peeks - before, values_total});
    } else if (c == "sysclose") {
      reply({PostMessageW(our_hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0) != 0});
    } else if (c == "altf4") {
      SetForegroundWindow(our_hwnd());
      press(VK_MENU, false);
      press(VK_F4, false);
      press(VK_F4, true);
      press(VK_MENU, true);
      reply({1});
    } else if (c == "invalidate_view") {
      HWND view = FindWindowExW(our_hwnd(), nullptr, L"Static", nullptr);
      reply({view != nullptr && InvalidateRect(view, nullptr, FALSE)});
    } else if (c == "controls") {
      // The common controls the program loaded: their version, and whether they are the
      // side-by-side library of version 6 (Wine's version 6 says 5 when asked).
      HMODULE module = GetModuleHandleW(L"comctl32.dll");
      auto get_version = module != nullptr
                             ? reinterpret_cast<DLLGETVERSIONPROC>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "DllGetVersion")))
                             : nullptr;
      DLLVERSIONINFO info{};
      info.cbSize = sizeof info;
      long long major = get_version != nullptr && SUCCEEDED(get_version(&info))
                            ? static_cast<long long>(info.dwMajorVersion)
                            : -1;
      wchar_t path[MAX_PATH] = L"";
      if (module != nullptr) GetModuleFileNameW(module, path, MAX_PATH);
      CharLowerW(path);
      bool side_by_side_6 = std::wcsstr(path, L"\\winsxs\\") != nullptr &&
                            std::wcsstr(path, L"common-controls_6595b64144ccf1df_6.") != nullptr;
      reply({major, side_by_side_6});
    } else if (c == "path") {
      assume_wine_for_tests(words.size() > 1 && words[1] == "wine");
      reply({1});
    } else if (c == "waits") {
      reply({win32_window::win32.wine_waits});
    } else if (c == "refuse_foreground") {
      win32_window::win32.set_foreground = [](HWND) -> BOOL { return FALSE; };
      reply({1});
    } else if (c == "dpi") {
      HMODULE user = GetModuleHandleW(L"user32.dll");
      auto thread_context = reinterpret_cast<DPI_AWARENESS_CONTEXT(WINAPI*)()>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
      auto awareness_of = reinterpret_cast<DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT)>(
          reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
      long long awareness = thread_context != nullptr && awareness_of != nullptr
                                ? static_cast<long long>(awareness_of(thread_context()))
                                : -1;
      reply({IsProcessDPIAware() != 0, awareness});
    } else if (c == "window_dpi") {
      reply({static_cast<long long>(win32_window::dpi_of(our_hwnd()))});
    } else if (c == "destroy") {
      reply({DestroyWindow(our_hwnd()) != 0});
    } else if (c == "close") {
      close_window(current);
      current = nullptr;
      reply({1});
    } else if (c == "release") {
      release_window_system();
      current = nullptr;
      images.clear();
      reply({1});
    } else if (c == "delay") {
      delay_ms(arg(1));
      reply({1});
    } else if (c == "quit") {
      reply({0});
      return 0;
    } else {
      std::printf("= -\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
