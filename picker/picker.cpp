#include "picker.h"

int pick(std::string_view, bool, Output &) { return 1; }
