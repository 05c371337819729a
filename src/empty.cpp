// Left empty on purpose: a library needs one source until its folder has code.
