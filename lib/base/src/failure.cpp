/*
 * Rethrows the exception being handled to sort it by type, so a call outside a catch block ends in
 * std::terminate.
 */
#include "sorvel/base/failure.h"

#include <string_view>

namespace sorvel {

std::optional<std::string> current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (std::string_view text) {
    return std::string(text);
  } catch (const char* text) {
    if (text != nullptr) return text;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace sorvel
