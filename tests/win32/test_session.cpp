// Nothing yet: session helpers come with the window tests.
