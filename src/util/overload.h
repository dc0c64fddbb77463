// std::visit with one lambda per alternative: Overload{[](const A&) {...}, [](const B&) {...}}.
#pragma once

namespace corvane {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace corvane
