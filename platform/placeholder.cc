namespace kestrel::platform {
void link_anchor() {}
}  // namespace kestrel::platform
