#include "processor/PluginProcessor.h"
int main() { return 0; }
