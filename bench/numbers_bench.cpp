// decimal_value against strtod, and the binary32 number_text against
// snprintf("%.7G"), on the same short texts a minutes line holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "strings/byte_string.h"
#include "numbers/decimal_value.h"
#include "numbers/number_text.h"

namespace {

// Built once, at the first call; a static local keeps the texts alive, so callers can hold the
// reference through the whole timed loop.
const std::vector<std::string>& minutes_texts() {
  static const std::vector<std::string> texts = {
      "126", "30", "0.5", "12.34", "-5", "1.5", "0.001", "33.333333", "166667", "1000000",
      "5.67E36", "1E-40", "59", "1440", "1.127705574035644422", "45.25",
  };
  return texts;
}

// Held like the texts above. Sixteen values here and sixteen there, though each benchmark takes
// its item count from its own list.
const std::vector<float>& seconds_values() {
  static const std::vector<float> values = {
      7560.0f, 30.0f, 740.4f, -300.0f, 90.0f, 0.06f, 2000.0f, 10000020.0f, 6e7f,
      3.402e38f, 6e-39f, 3540.0f, 86400.0f, 67.66233f, 2715.0f, 1.5e-7f,
  };
  return values;
}

void BM_decimal_value(benchmark::State& state) {
  // The ByteStrings are made before the loop, so the figure covers the parsing and not their
  // construction.
  std::vector<doorweft::ByteString> texts(minutes_texts().begin(), minutes_texts().end());
  for (auto _ : state) {
    // The result is used nowhere else; DoNotOptimize keeps the compiler from dropping the call.
    for (const auto& text : texts) benchmark::DoNotOptimize(doorweft::decimal_value(text));
  }
  // One item is one text, so a pass over the list counts as 16 items and the rate reads as
  // conversions per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_decimal_value);

void BM_strtod(benchmark::State& state) {
  const auto& texts = minutes_texts();
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_strtod);

void BM_number_text(benchmark::State& state) {
  const auto& values = seconds_values();
  for (auto _ : state) {
    for (const float value : values) benchmark::DoNotOptimize(doorweft::number_text(value));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_number_text);

void BM_snprintf_7G(benchmark::State& state) {
  const auto& values = seconds_values();
  // Room enough: at seven digits a float takes at most 13 characters, as in -3.402000E+38, and the
  // closing zero makes 14.
  char buffer[32];
  for (auto _ : state) {
    for (const float value : values) {
      std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_snprintf_7G);

}  // namespace
