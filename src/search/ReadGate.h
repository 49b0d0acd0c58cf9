#pragma once
// TReadGate: lets at most a given number of threads through at once. The compare workers (up
// to ten) pass the shared gate for their content comparison, so no more of them read and
// compare at once than the machine has cores: the others wait asleep instead of taking turns
// on the cores, each with its chunks in memory and its files open.
//
// A worker passes once for its whole comparison, so the gate changes hands about once per
// worker, never per file. Waiting has no timeout: a worker inside stops soon after a cancel,
// and the next one through then sees the cancel at once.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace brindle {

class TReadGate {
 public:
  // slots: how many threads may be inside at once (at least 1).
  explicit TReadGate(std::size_t slots);
  TReadGate(const TReadGate&) = delete;
  TReadGate& operator=(const TReadGate&) = delete;

  // The gate of the whole process: as many slots as the machine runs threads at once.
  [[nodiscard]] static TReadGate& Shared();

  // Waits for a slot and takes it.
  void Enter();
  // Gives a slot back; one per Enter.
  void Leave();

 private:
  std::mutex FLock;
  std::condition_variable FFreed;
  std::size_t FFree;
};

// Holds a slot of a gate for its lifetime.
class TReadGatePass {
 public:
  explicit TReadGatePass(TReadGate& gate) : FGate(gate) { FGate.Enter(); }
  ~TReadGatePass() { FGate.Leave(); }
  TReadGatePass(const TReadGatePass&) = delete;
  TReadGatePass& operator=(const TReadGatePass&) = delete;

 private:
  TReadGate& FGate;
};

}  // namespace brindle
