# Sample patch dictionary (compiled into ejpatch.dic): corrected entries of
# the common dictionary, found by headword and part of speech (or family).
%defaults sec0=tw
run | vt | 経営する 運営する 運転する
light | adj | 軽い 明るい 淡い
