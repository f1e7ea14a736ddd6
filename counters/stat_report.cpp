/*
 * Turns two parsed collections into the report tallon-stat prints. ReadInterval walks the later
 * collection, finds each counter's earlier value by title index and has CountRate work out the
 * rate. The two formatters only lay out the finished readings, as a table or as Prometheus text.
 * Nothing is kept between calls: the caller holds the earlier sample and measures the seconds.
 */
#include "counters/stat_report.h"

#include <charconv>
#include <cstdio>

#include "counters/perf_layout.h"

namespace corvane::counters {
namespace {

// The pointer leads into `objects`, so it holds only while that vector is alive and unchanged.
// Null when the pair is not there.
const PerfCounter* FindCounter(const std::vector<PerfObject>& objects, uint32_t objectIndex, uint32_t counterIndex) {
  for (const PerfObject& object : objects) {
    if (object.nameIndex != objectIndex) continue;
    for (const PerfCounter& counter : object.counters) {
      if (counter.nameIndex == counterIndex) return &counter;
    }
  }
  return nullptr;
}

std::string Number(double value) {
  char buf[64];
  // The shortest digits that read back as the same double, whatever the locale; 64 bytes hold any
  // double in this form.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string Printf(const char* format, auto... args) {
  char buf[160];
  // Text beyond 159 characters is cut off, not overrun.
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

}  // namespace

double CountRate(uint64_t earlier, uint64_t later, double seconds) {
  if (seconds <= 0) return 0;
  // Subtracting modulo 2^32 takes one wrap in its stride: 4294967290 then 5 gives 11, or 5.5/s
  // over 2 seconds. A count that started again looks like a wrap too (100 then 0 gives
  // 4294967196), so both samples must come from the same block.
  const uint32_t delta = static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier);
  return delta / seconds;
}

std::vector<ObjectReading> ReadInterval(const std::vector<PerfObject>& previous, const std::vector<PerfObject>& current,
                                        double seconds) {
  std::vector<ObjectReading> readings;
  for (const PerfObject& object : current) {
    ObjectReading reading{object.nameIndex, object.helpIndex, object.hasInstances, {}};
    for (const PerfCounter& counter : object.counters) {
      CounterReading c{counter.nameIndex, counter.type, counter.value, std::nullopt};
      const PerfCounter* before = FindCounter(previous, object.nameIndex, counter.nameIndex);
      // Without a rate the reading still carries its raw value.
      if (!object.hasInstances && counter.type == kPerfCounterCounter && before != nullptr) {
        c.ratePerSecond = CountRate(before->value, counter.value, seconds);
      }
      reading.counters.push_back(c);
    }
    readings.push_back(std::move(reading));
  }
  return readings;
}

std::string FormatText(const std::vector<ObjectReading>& readings, double seconds) {
  if (readings.empty()) return "no data: the library returned no object\n";
  std::string out;
  for (const ObjectReading& object : readings) {
    out += Printf("object %u (help %u), %zu counters, rates over %.3f s\n", object.nameIndex, object.helpIndex,
                  object.counters.size(), seconds);
    if (object.hasInstances) {
      out += "  (an object with instances: its values are not shown)\n";
      continue;
    }
    out += Printf("  %10s %20s %14s\n", "counter", "raw value", "rate/s");
    for (const CounterReading& counter : object.counters) {
      // A dash keeps "no rate" apart from a measured 0.00.
      const std::string rate = counter.ratePerSecond ? Printf("%.2f", *counter.ratePerSecond) : "-";
      out +=
          Printf("  %10u %20llu %14s\n", counter.nameIndex, static_cast<unsigned long long>(counter.raw), rate.c_str());
    }
  }
  return out;
}

std::string FormatPrometheus(const std::vector<ObjectReading>& readings) {
  // Gathered apart because the Prometheus format wants all lines of one metric together under its
  // HELP and TYPE.
  std::string values;
  std::string rates;
  for (const ObjectReading& object : readings) {
    if (object.hasInstances) continue;
    for (const CounterReading& counter : object.counters) {
      const std::string labels =
          "{object=\"" + std::to_string(object.nameIndex) + "\",counter=\"" + std::to_string(counter.nameIndex) + "\"}";
      values += "tallon_counter_total" + labels + " " + std::to_string(counter.raw) + "\n";
      if (counter.ratePerSecond) {
        rates += "tallon_counter_rate_per_second" + labels + " " + Number(*counter.ratePerSecond) + "\n";
      }
    }
  }
  std::string out;
  out += "# HELP tallon_counter_total Raw value of a performance counter, by object and counter title index.\n";
  out += "# TYPE tallon_counter_total counter\n";
  out += values;
  out += "# HELP tallon_counter_rate_per_second Rate per second of a counting counter over the last interval.\n";
  out += "# TYPE tallon_counter_rate_per_second gauge\n";
  out += rates;
  return out;
}

}  // namespace corvane::counters
