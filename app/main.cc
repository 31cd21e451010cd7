// The address book program.
int main() { return 0; }
