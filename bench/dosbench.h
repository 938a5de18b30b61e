#pragma once

// Times the hot operations in DOSBox into BENCH.OUT (see dosbench.cpp).
extern "C" void BenchMain();  // a program entry: C linkage
