// The baseline of a run: a C++ program that starts and exits.
int main() { return 0; }
