namespace kestrel::app {
void link_anchor() {}
}  // namespace kestrel::app
