#pragma once
// The compare-event notifier of one axis. The board manager owns it through
// the axis's host slot and deletes it when the boards close; the notifier's
// event, worker and handler come with the compare family.

class CCmpOneNoti {
 public:
    CCmpOneNoti() = default;
    CCmpOneNoti(const CCmpOneNoti&) = delete;
    CCmpOneNoti& operator=(const CCmpOneNoti&) = delete;
    ~CCmpOneNoti() = default;
};
