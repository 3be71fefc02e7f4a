/*
 * Moves the given name into the component; destruction needs nothing extra.
 */
#include "medialib/FFBaseComponent.h"

TFFBaseComponent::TFFBaseComponent(std::string name) : FName(std::move(name)) {}

TFFBaseComponent::~TFFBaseComponent() = default;
