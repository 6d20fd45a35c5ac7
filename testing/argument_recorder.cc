// Test stand-in for a program that another starts: writes its arguments, one
// per line, to "arguments.txt" in its working folder, complete or not at
// all.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += std::string(argv[i]) + "\n";
  std::ofstream("arguments.txt.tmp", std::ios::binary) << record;
  std::rename("arguments.txt.tmp", "arguments.txt");
  return 0;
}
