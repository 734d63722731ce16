# Sample patch dictionary (compiled into ejpatch.dic): corrected entries of
# the common dictionary, found by headword and part of speech (or family:
# a patch entry of one verb class also replaces the other verb classes of
# its headword, so patch every class a headword has in that family).
%defaults sec0=tw
light | adj | /a1.軽 /a1.明る /a1.淡
walk | vi | /vk1歩 /vS.散歩
