namespace kestrel::screen {
void link_anchor() {}
}  // namespace kestrel::screen
