#include "medialib/FFBaseComponent.h"

TFFBaseComponent::TFFBaseComponent(std::string name) : FName(std::move(name)) {}

TFFBaseComponent::~TFFBaseComponent() = default;

std::string TFFBaseComponent::About() const {
  return std::string("Wavelark media components, version ") + Version();
}
