// Process entry. The command line is not read.
int main() { return 0; }
