// console_benchmark: sizes the console, draws a fixed screen, times three workloads (an integer
// count, a double count, text copies) and waits for a key.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/console_services.h"

// The measured loops work on these, pass by pass, in memory.
int32_t zahl_1 = 0;
double zahl_2 = 0.0;
char Text[10] = "aaaaaaaaa";
int32_t i = 0;
// Clock readings and the duration are kept in 64 bits so that no duration can overflow.
int64_t Zeit_1 = 0;
int64_t Zeit_2 = 0;
int64_t Zeit_diff = 0;

namespace {

// The compiler has to assume the empty asm reads and rewrites v in memory: the value computed
// before it is stored, and the next use loads it again. Nothing is emitted for the barrier
// itself, so each pass costs exactly its load, its operation and its store.
template <typename T>
inline void keep_in_memory(T& v) {
  asm volatile("" : "+m"(v));
}

inline void text_kopieren(const char (&quelle)[10]) {
  std::memcpy(Text, quelle, sizeof Text);
  keep_in_memory(Text);
}

constexpr int64_t clock_ticks_per_second = 1000;

// cursor_option's sentinels: an argument that is one of these asks for a value instead of
// giving one.
constexpr int32_t CURSOR_DEFAULT = -4;  // the default (for the position: leave it alone)
constexpr int32_t CURSOR_LAST = -3;     // the value of the last call
constexpr int32_t CURSOR_SAVE = -2;     // save the current value
constexpr int32_t CURSOR_SAVED = -1;    // the saved value

}  // namespace

// Places the output cursor, sets its size and visibility and the colour of what follows.
// Each argument is a plain value or one of the sentinels above.
void cursor_option(int32_t x, int32_t y, int32_t size, int32_t foreground, int32_t background) {
  static std::atomic<int32_t> cursor_warteschlange{0};
  static console_coord cursor = {0, 0};
  static int32_t cursor_letzte_pos_x = 0;
  static int32_t cursor_letzte_pos_y = 0;
  static int32_t cursor_pos_x = 0;
  static int32_t cursor_pos_y = 0;
  static int32_t cursor_letzte_groesse = 0;
  static int32_t cursor_groesse = 0;
  static int32_t text_letzte_vordergrundfarbe = 0;
  static int32_t text_vordergrundfarbe = 0;
  static int32_t text_letzte_hintergrundfarbe = 0;
  static int32_t text_hintergrundfarbe = 0;

  // Test and set in one step, so that a second thread waits for the call in progress.
  while (cursor_warteschlange.exchange(1) == 1) console_sleep(5);

  console_handle ausgabe = console_std_output();
  // Stays zero when standard output is no console, so CURSOR_SAVE then saves 0.
  console_coord aktuell = {0, 0};
  console_read_cursor(ausgabe, &aktuell);

  if (x != CURSOR_DEFAULT && y != CURSOR_DEFAULT) {
    // The console keeps coordinates in 16 bits; only the low 16 bits of a value arrive.
    switch (x) {
      case CURSOR_LAST: cursor.x = static_cast<int16_t>(cursor_letzte_pos_x); break;
      case CURSOR_SAVE: cursor_pos_x = aktuell.x; break;
      case CURSOR_SAVED: cursor.x = static_cast<int16_t>(cursor_pos_x); break;
      default: cursor.x = static_cast<int16_t>(x); break;
    }
    switch (y) {
      case CURSOR_LAST: cursor.y = static_cast<int16_t>(cursor_letzte_pos_y); break;
      case CURSOR_SAVE: cursor_pos_y = aktuell.y; break;
      case CURSOR_SAVED: cursor.y = static_cast<int16_t>(cursor_pos_y); break;
      default: cursor.y = static_cast<int16_t>(y); break;
    }
    // The arguments as passed, sentinels included.
    cursor_letzte_pos_x = x;
    cursor_letzte_pos_y = y;
    if (x != CURSOR_SAVE && y != CURSOR_SAVE) console_set_cursor(console_std_output(), cursor);
  }

  int32_t groesse;
  switch (size) {
    case CURSOR_DEFAULT: groesse = 25; break;
    case CURSOR_LAST: groesse = cursor_letzte_groesse; break;
    case CURSOR_SAVE: cursor_groesse = cursor_letzte_groesse; groesse = cursor_letzte_groesse; break;
    case CURSOR_SAVED: groesse = cursor_groesse; break;
    default: groesse = size; break;
  }
  // The console has no cursor of size 0: a hidden cursor keeps the smallest size.
  uint32_t info_size = groesse == 0 ? 1u : static_cast<uint32_t>(groesse);
  bool info_visible = groesse != 0;
  cursor_letzte_groesse = groesse;
  console_set_cursor_info(ausgabe, info_size, info_visible);

  int32_t vorder;
  switch (foreground) {
    case CURSOR_DEFAULT: vorder = 7; break;
    case CURSOR_LAST: vorder = text_letzte_vordergrundfarbe; break;
    case CURSOR_SAVE: text_vordergrundfarbe = text_letzte_vordergrundfarbe; vorder = text_letzte_vordergrundfarbe; break;
    case CURSOR_SAVED: vorder = text_vordergrundfarbe; break;
    default: vorder = foreground; break;
  }
  int32_t hinter;
  switch (background) {
    case CURSOR_DEFAULT: hinter = 0; break;
    case CURSOR_LAST: hinter = text_letzte_hintergrundfarbe; break;
    case CURSOR_SAVE: text_hintergrundfarbe = text_letzte_hintergrundfarbe; hinter = text_letzte_hintergrundfarbe; break;
    case CURSOR_SAVED: hinter = text_hintergrundfarbe; break;
    default: hinter = background; break;
  }
  text_letzte_hintergrundfarbe = hinter;
  text_letzte_vordergrundfarbe = vorder;
  // Absolute values and the attribute in unsigned 32-bit arithmetic: the same bits as the
  // signed sum for every colour, without overflow for the most negative or the largest ones.
  uint32_t vorder_betrag = vorder < 0 ? 0u - static_cast<uint32_t>(vorder) : static_cast<uint32_t>(vorder);
  uint32_t hinter_betrag = hinter < 0 ? 0u - static_cast<uint32_t>(hinter) : static_cast<uint32_t>(hinter);
  uint32_t attribut = vorder_betrag + 16u * hinter_betrag;
  console_set_text_attribute(console_std_output(), static_cast<uint16_t>(attribut));

  cursor_warteschlange.store(0);
}

namespace {

struct layout_text {
  int32_t spalte;
  int32_t zeile;
  const char* text;
};

// The fixed screen, written once in this order before the first test.
const layout_text layout[] = {
    {0, 0, "Performance-Test: Programmiersprache Korell"},
    {0, 1, "------------------------------------------------------------"},
    {0, 4, "[    ]   Test 1: Ganzzahl von 0 bis 1.000.000.000 hochzählen"},
    {67, 4, "[         ]"},
    {0, 5, "[    ]   Test 2: Gleitkommazahl von 0 bis 1.000.000 hochzählen"},
    {67, 5, "[         ]"},
    {0, 6, "[    ]   Test 3: Stringinhalt 100.000.000 mal ändern"},
    {67, 6, "[         ]"},
    {0, 13, "zu Test 2: die Schrittweite ist 0,001"},
};

// Marks the test in row zeile as running and takes the first clock reading after the marker
// is on the screen.
void test_beginnen(int32_t zeile) {
  cursor_option(2, zeile, 0, 10, 0);
  console_printf("->");
  Zeit_1 = console_clock_ms();
}

// Takes the second clock reading at once, then shows "ok" and the duration in row zeile.
void test_beenden(int32_t zeile) {
  Zeit_2 = console_clock_ms();
  Zeit_diff = ((Zeit_2 - Zeit_1) * 1000) / clock_ticks_per_second;
  cursor_option(2, zeile, 0, 10, 0);
  console_printf("ok");
  cursor_option(68, zeile, 0, 14, 0);
  console_printf("%6lld ms", static_cast<long long>(Zeit_diff));
}

}  // namespace

int main() {
  console_mode(79, 20);

  for (const layout_text& line : layout) {
    cursor_option(line.spalte, line.zeile, 0, 7, 0);
    console_printf("%s", line.text);
  }

  // Test 1: count an integer in memory.
  test_beginnen(4);
  while (zahl_1 <= 1000000000) {
    zahl_1 = zahl_1 + 1;
    keep_in_memory(zahl_1);
  }
  test_beenden(4);

  // Test 2: count a double in memory.
  test_beginnen(5);
  while (zahl_2 <= 1000000.0) {
    zahl_2 = zahl_2 + 0.001;
    keep_in_memory(zahl_2);
  }
  test_beenden(5);

  // Test 3: ten text copies per pass.
  test_beginnen(6);
  i = 0;
  keep_in_memory(i);
  while (i <= 10000000) {
    text_kopieren("aaaaaaaaa");
    text_kopieren("bbbbbbbbb");
    text_kopieren("ccccccccc");
    text_kopieren("ddddddddd");
    text_kopieren("eeeeeeeee");
    text_kopieren("fffffffff");
    text_kopieren("ggggggggg");
    text_kopieren("hhhhhhhhh");
    text_kopieren("iiiiiiiii");
    text_kopieren("123456789");
    i = i + 1;
    keep_in_memory(i);
  }
  test_beenden(6);

  cursor_option(9, 8, 0, 10, 0);
  console_printf("Abgeschlossen!   ---Beenden mit beliebiger Taste---");

  return console_wait_key();
}
