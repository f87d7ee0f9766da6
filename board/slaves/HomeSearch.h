#pragma once
// The search for an axis's home position, as a homing drive runs it and as
// the board's own homing modes run it: it says what the motion should do
// next and learns from what the machine's inputs did. Whoever runs it (the
// drive under velocity control, the board through its profile generator)
// carries out the demands and reports back in its own coordinates.
//
// The procedures, by the signal that marks home:
//   switch:            run fast toward the home switch; once it reads
//                      active, brake, then run slowly back out of it: home
//                      is where it stops reading active. Starting on the
//                      switch skips the fast run.
//   switch then index: as above, then on slowly to the next index pulse,
//                      which is home.
//   index:             run slowly to the next index pulse.
//   here:              home is where the axis stands.
// After home is found the axis brakes and returns slowly onto it.
//
// A search for the switch that meets the limit switch ahead of it brakes
// and runs fast the other way; once it reaches the switch from that side it
// goes on slowly through it: home is where it stops reading active, the
// same edge a search from the near side finds. A search that meets a limit
// switch in any other step (or the other limit on its way back) fails.

#include <optional>

namespace sim {

enum class HomeSignal { Switch, SwitchThenIndex, Index, Here };

struct HomeMethod {
  HomeSignal signal = HomeSignal::Here;
  int direction = 1;  // of the first search: +1 or -1
};

class HomeSearch {
 public:
  enum class Step { Seek, BrakeAtLimit, SeekBack, Brake, Leave, FindIndex, BrakeOnHome, Return, Done, Failed };
  struct Demand {
    enum class Kind {
      RunFast,  // run at the search speed in `direction`
      RunSlow,  // run at the slow speed in `direction`
      Stop,     // brake to a standstill
      GoTo,     // go slowly to `target` and stand there
      Hold,     // stand (done or failed)
    };
    Kind kind = Kind::Hold;
    int direction = 1;
    double target = 0.0;
  };
  // What the runner saw in the last cycle.
  struct Observation {
    bool switchActive = false;
    std::optional<double> switchFell;  // where the switch stopped reading active
    std::optional<double> indexPassed;
    bool limitAhead = false;           // the limit switch in the direction of travel reads active
    bool standing = false;             // a Stop demand is carried out
    bool arrived = false;              // a GoTo demand is carried out
  };

  HomeSearch() = default;
  HomeSearch(HomeMethod method, bool switchActive, double position);

  Step CurrentStep() const { return step_; }
  Demand Now() const;
  // Takes the cycle's observation; true when the demand changed.
  bool Observe(const Observation& seen);
  // Home, once found (in the runner's coordinates).
  std::optional<double> Home() const { return home_; }
  bool Done() const { return step_ == Step::Done; }
  // The search met a limit switch it cannot turn at: no home.
  bool Failed() const { return step_ == Step::Failed; }

 private:
  // The switch stopped reading active at `where` on the way out of it.
  void SwitchLeft(double where);
  void Found(double home) {
    home_ = home;
    step_ = Step::BrakeOnHome;
  }

  HomeMethod method_;
  Step step_ = Step::Done;
  int direction_ = 1;  // of the step under way
  std::optional<double> home_;
};

}  // namespace sim
