/*
 * Defines the rows by including the generated list inside the array's braces.
 */
#include "registration/registry_rows.h"

const RegistryRow kRegistryRows[] = {
#include "registration/registry_rows.inc"
};
// Derived from the array, so it follows the generated rows without a separate edit.
const size_t kRegistryRowCount = sizeof kRegistryRows / sizeof kRegistryRows[0];
