// Returns zero and touches no state, so calling it changes nothing.
int tolmPlatformPlaceholder() { return 0; }
