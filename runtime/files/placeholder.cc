namespace kestrel::files {
void link_anchor() {}
}  // namespace kestrel::files
