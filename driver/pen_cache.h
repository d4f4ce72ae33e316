// The pen state the device last wrote, and the small list it keeps its re-colourable pens in.
#pragma once

#include <cstdint>

// What was last written of line, fill and pen state, so each action writes only what changed.
struct HPGL2_Pen_Cache {
  int32_t reserved_a = 0, reserved_b = 0, reserved_c = 0;  // read by nothing
  int32_t last_pen = -1;
  uint32_t last_color = 0;
  int32_t reserved_d = -1;
  uint32_t last_second_color = 0;
  int32_t line_weight = -1;
  int32_t pattern_type = 0;
  bool pattern_flag = false;
  int32_t line_cap = 0;
  int32_t line_join = 0;
  int32_t fill_char = 0;
  int32_t fill_flags = 0;
  bool merge_on = false;
  bool transparency_on = false;

  HPGL2_Pen_Cache() { reset(); }
  // Forget everything written: the next action writes its whole state again. The three
  // reserved words are not touched.
  void reset() {
    last_pen = -1;
    last_color = 0;
    reserved_d = -1;
    last_second_color = 0;
    line_weight = -1;
    pattern_type = -1;
    pattern_flag = false;
    line_cap = -1;
    line_join = -1;
    fill_char = -1;
    fill_flags = -1;
    merge_on = false;
    transparency_on = false;
  }
};

// Singly linked list of values; the pen pool holds pens least recently used first.
template <class T>
class SimpleList {
 public:
  struct Node {
    T value;
    Node* next;
  };
  SimpleList() = default;
  SimpleList(const SimpleList&) = delete;
  SimpleList& operator=(const SimpleList&) = delete;
  virtual ~SimpleList() { clear(); }

  void clear() {
    while (head) {
      Node* next = head->next;
      delete head;
      head = next;
    }
    tail = nullptr;
    count = 0;
  }
  void append(T value) {
    Node* node = new Node{value, nullptr};
    if (tail)
      tail->next = node;
    else
      head = node;
    tail = node;
    ++count;
  }
  // Unlinks the first node holding `value`; nothing when there is none.
  void remove(T value) {
    Node* prev = nullptr;
    for (Node* n = head; n; prev = n, n = n->next) {
      if (n->value != value) continue;
      (prev ? prev->next : head) = n->next;
      if (tail == n) tail = prev;
      delete n;
      --count;
      return;
    }
  }

  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;
};
