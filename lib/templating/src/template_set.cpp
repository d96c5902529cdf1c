// Temporary: replaced by the real engine.
#include "sorvel/templating/template_set.h"

namespace sorvel::templating {
struct TemplateSet::Impl {};
TemplateSet::TemplateSet(std::string) : impl_(std::make_unique<Impl>()) {}
TemplateSet::~TemplateSet() = default;
Error TemplateSet::parse_fs(const EmbedFS&, const std::vector<std::string_view>&) { return {}; }
Error TemplateSet::execute(Output&, std::string_view, const Data&) { return Error("not implemented"); }
std::vector<std::string> TemplateSet::names() const { return {}; }
}  // namespace sorvel::templating
