#include "model.h"

#include <cstring>

void setQuery(Model &model, std::string_view query) {
  model.querySize = 0;
  while (!query.empty()) {
    const Decoded d = decodeKey(query, true);
    if (d.key == Key::text && apply(model, d.key, query.substr(0, d.size), 1) == Step::stay)
      return;
    query.remove_prefix(d.size);
  }
}

void found(Model &model, std::size_t count) {
  model.count = count;
  model.selected = 0;
  model.top = 0;
}

Step apply(Model &model, Key key, std::string_view bytes, std::size_t page) {
  std::size_t &size = model.querySize;
  const std::size_t before = size;
  // Moves are made in signed steps and then held within the results.
  long by = 0;
  switch (key) {
  case Key::text:
    if (size + bytes.size() > queryRoom)
      return Step::stay;
    std::memcpy(model.query + size, bytes.data(), bytes.size());
    size += bytes.size();
    break;
  case Key::backspace:
    while (size > 0 && (model.query[--size] & 0xc0) == 0x80) {
    }
    break;
  case Key::clear:
    size = 0;
    break;
  case Key::deleteWord:
    while (size > 0 && model.query[size - 1] == ' ')
      --size;
    while (size > 0 && model.query[size - 1] != ' ')
      --size;
    break;
  case Key::enter:
    return model.count > 0 ? Step::chosen : Step::cancelled;
  case Key::cancel:
    return Step::cancelled;
  case Key::up:
  case Key::down:
    by = 1;
    break;
  case Key::pageUp:
  case Key::pageDown:
    by = static_cast<long>(page);
    break;
  case Key::home:
  case Key::end:
    by = static_cast<long>(model.count);
    break;
  case Key::more:
  case Key::ignored:
    break;
  }
  if (key == Key::up || key == Key::pageUp || key == Key::home)
    by = -by;
  const long last = static_cast<long>(model.count) - 1;
  const long to = static_cast<long>(model.selected) + by;
  const long held = to > last ? last : to;
  model.selected = static_cast<std::size_t>(held < 0 ? 0 : held);
  return size != before ? Step::edited : Step::stay;
}

void keepInView(Model &model, std::size_t page) {
  const std::size_t lowest = model.count > page ? model.count - page : 0;
  if (model.top > lowest)
    model.top = lowest;
  if (model.selected < model.top)
    model.top = model.selected;
  else if (model.selected - model.top >= page)
    model.top = model.selected - page + 1;
}
