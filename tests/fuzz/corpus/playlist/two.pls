[playlist]
File1=http://a.example/s
Title1=A
File2=https://b.example/t.m3u8
NumberOfEntries=2
Version=2
