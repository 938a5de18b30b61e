#pragma once

// Times the hot operations in DOSBox into BENCH.OUT (see dosbench.cpp).
void BenchMain();
