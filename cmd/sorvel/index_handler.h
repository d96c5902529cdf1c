// The home page: IndexHandler and its data record IndexPageData.
#pragma once

#include <string>

#include "sorvel/router/context.h"
#include "sorvel/templating/template_set.h"

namespace sorvel::site {

// The home page's data: the current local year in four digits.
struct IndexPageData final : templating::Data {
  std::string Year;

  bool field(std::string_view name, std::string& out) const override;
  std::string_view type_name() const override { return "IndexPageData"; }
};

// Renders "index.html" with the local year of the request's wall time, status 200.
void IndexHandler(router::Context& c);

}  // namespace sorvel::site
